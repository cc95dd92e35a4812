// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

// The tester's window, driven through its buttons with the real dialog
// library behind them.
class TTesterTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The window itself.
    void initialWindow();
    void controlsAndAnchoring_data();
    void controlsAndAnchoring();
    void optionBoxesDisableComdlgButtons_data();
    void optionBoxesDisableComdlgButtons();
    void windowProcedureShowsBoxes_data();
    void windowProcedureShowsBoxes();
    void minimumSizeKeepsInputsInside();

    // The three routes.
    void openConfirmedWithTwoNames_data();
    void openConfirmedWithTwoNames();
    void saveAndFolderConfirmed_data();
    void saveAndFolderConfirmed();
    void cancelledChangesNothing_data();
    void cancelledChangesNothing();
    void openDialogBufferSizes_data();
    void openDialogBufferSizes();
    void badInputEndsTheClick_data();
    void badInputEndsTheClick();
    void wideRouteRoundTripsNonAscii_data();
    void wideRouteRoundTripsNonAscii();
    void missingLibraryOrEntryPoint_data();
    void missingLibraryOrEntryPoint();
    void settingsWriteOneLine_data();
    void settingsWriteOneLine();

    // Non-modal and integrated dialogs.
    void nonModalLibraryDialogFreesOnce();
    void nonModalComponentDialogReleasedByLibrary();
    void integratedModalCall();
    void integratedNonModalFollowsPanel();
    void boxesStayAboveStayOnTopDialog_data();
    void boxesStayAboveStayOnTopDialog();
    void integratedModalCallBlocksTheForm();
    void nonModalComponentDialogsPastThirtyTwo();

    // The program's command line.
    void commandLine_data();
    void commandLine();
};
