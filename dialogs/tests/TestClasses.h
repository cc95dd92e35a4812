// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

// Records, text forms, library search and window messages: everything below
// the dialogs themselves (the library's buffer writing has tests of its own,
// in dialoglib/tests).
class TRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void guidText_data();
    void guidText();
    void guidRefusesMalformedText_data();
    void guidRefusesMalformedText();
    void barFilter_data();
    void barFilter();
    void librarySearchOrder();
    void windowMessagesReachTheNamedWidget();
};

// The library's entry points, called directly as the tester's own route does.
class TLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyEntryPointIsExported();
    void initAndFreeResults();
    void modalOpenConfirmed();
    void modalOpenCancelled();
    void refusedCallClearsSuccess();
    void modalResultWithTooSmallBuffers();
    void folderDialog();
    void saveDialogAddsDefaultExt();
    void modalNoCloseNeverSendsFreeMem();
    void comdlgOpenMultiSelect_data();
    void comdlgOpenMultiSelect();
    void comdlgTooSmallBufferFails();
    void nonModalReportsThroughCallbackAndMessages();
    void integratedDialogLivesInHostPanel();
    void settingsWindowStoresPlaces();
    void rememberedFolderPerDialog();
};

// TQuilletDialog with the library present and absent, both editions.
class TComponentTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void initialValues();
    void dialogGuidProperty();
    void publishedPropertiesAreQtProperties();
    void openConfirmedAndCancelled();
    void filterIndexInAndOut();
    void multiSelectInOrder();
    void parseResults_data();
    void parseResults();
    void folderResultGivesPath();
    void pathEndsAtTheLastSeparator_data();
    void pathEndsAtTheLastSeparator();
    void fallbackWithoutLibrary();
    void noBuffersNoDialog();
    void maxFilesAboveTheLibrarysLimitIsRefused();
    void refusedCallAfterAConfirmedOneReportsFailure();
    void showSettings();
    void nonModalBuffersGoBackToTheLibrary();
    void destructionClosesNonModalDialog();
    void nonModalPastTheSlotTableStillReleasesItsBuffers();
    void ravloDemoEdition();
};
