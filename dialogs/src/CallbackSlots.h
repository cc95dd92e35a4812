#pragma once

// Forwarders that the component puts in front of a host's callback for the
// duration of one non-modal dialog. The callback is a plain function with no
// context argument, so each forwarder is a distinct function bound to one
// slot of a fixed table. GUI thread only, like every library callback.

#include "dialogrecords/QuilletDialogsTypes.h"

#include <functional>

namespace ravlo::detail {

using TFreeMemHandler = std::function<void(TOpenDialogResults* results)>;

// Binds a free slot to the host's callback and the owner's release handler
// and returns the slot's forwarder; nullptr when every slot is taken.
TDialogCallback bindCallbackSlot(const void* owner, TDialogCallback host,
                                 TFreeMemHandler onFreeMem);

// Frees the slot of a forwarder the library will never call.
void unbindCallbackSlot(TDialogCallback forwarder);

// The owner is going away: its forwarders keep serving the host but no
// longer call back into it.
void forgetCallbackOwner(const void* owner);

} // namespace ravlo::detail
