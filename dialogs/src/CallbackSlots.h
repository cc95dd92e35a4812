// SPDX-License-Identifier: MIT

#pragma once

// Forwarders that the component puts in front of a host's callback for the
// duration of one non-modal dialog. The callback is a plain function with no
// context argument, so each forwarder is a distinct function bound to one
// slot of a fixed table. Dialogs past the table share one more forwarder,
// which tells them apart by what the library passes: the call's buffers with
// QDM_RESULTS and QDM_FREEMEM, the dialog's window with the other two. GUI
// thread only, like every library callback.

#include "dialogrecords/QuilletDialogsTypes.h"

#include <cstddef>
#include <functional>

namespace ravlo::detail {

using TFreeMemHandler = std::function<void(TOpenDialogResults* results)>;

// Dialogs that get a forwarder of their own; the rest share one.
inline constexpr std::size_t CallbackSlotCount = 32;

// Binds the host's callback and the owner's release handler to the dialog
// whose call names these buffers, and returns the forwarder to hand the
// library in the host's place. Never nullptr.
TDialogCallback bindCallbackSlot(const void* owner, TDialogCallback host,
                                 const TOpenDialogResults& buffers, TFreeMemHandler onFreeMem);

// Forgets the binding of a call the library refused: no dialog will report.
void unbindCallbackSlot(TDialogCallback forwarder, const TOpenDialogResults& buffers);

// The owner is going away: its forwarders keep serving the host but no
// longer call back into it.
void forgetCallbackOwner(const void* owner);

// Bindings that still wait for their QDM_FREEMEM (own slots and shared).
std::size_t boundCallbackCount();

} // namespace ravlo::detail
