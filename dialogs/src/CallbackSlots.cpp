// SPDX-License-Identifier: MIT

#include "CallbackSlots.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace ravlo::detail {
namespace {

// One binding. The default-constructed value is the free state, so assigning TSlot{} both frees a
// table entry and drops its release handler.
struct TSlot {
    bool InUse = false;
    const void* Owner = nullptr;
    TDialogCallback Host = nullptr;
    TFreeMemHandler OnFreeMem;
    // What the shared forwarder knows its dialogs by: the call's buffers, and
    // the dialog's window once QDM_WINDOW_HANDLE named it.
    const void* FileName = nullptr;
    const void* Files = nullptr;
    // 0 means that no window has been named yet; sharedSlotOf looks for this value when
    // QDM_WINDOW_HANDLE arrives.
    WPARAM Window = 0;
    // Set by forwardShared on QDM_CLOSING, so that a QDM_FREEMEM naming no buffers can still be
    // matched to its dialog.
    bool Closed = false;
};

std::array<TSlot, CallbackSlotCount>& slotTable() {
    static std::array<TSlot, CallbackSlotCount> slots;
    return slots;
}

// Adding or erasing an entry can invalidate iterators and references into this list, so nothing
// taken from it may be used after a call that can re-enter the library.
std::vector<TSlot>& sharedSlots() {
    static std::vector<TSlot> slots; // oldest first
    return slots;
}

TSlot slotFor(const void* owner, TDialogCallback host, const TOpenDialogResults& buffers,
              TFreeMemHandler onFreeMem) {
    TSlot slot;
    slot.InUse = true;
    slot.Owner = owner;
    slot.Host = host;
    slot.OnFreeMem = std::move(onFreeMem);
    slot.FileName = buffers.FileName;
    slot.Files = buffers.Files;
    return slot;
}

// One shared address is enough for a match. Null addresses are left out, otherwise two records
// that both lack Files would count as the same call.
bool namesBuffersOf(const TSlot& slot, const TOpenDialogResults& results) {
    return (results.FileName != nullptr && results.FileName == slot.FileName) ||
           (results.Files != nullptr && results.Files == slot.Files);
}

// Ends a binding on its QDM_FREEMEM: the owner's handler runs first, so the
// host then finds the buffers already released.
LRESULT finishWithFreeMem(TSlot slot, HWND window, WPARAM wParam, LPARAM lParam) {
    // The handler is empty once forgetCallbackOwner has run; the host below still gets its message
    // then.
    if (slot.OnFreeMem && wParam != 0) {
        slot.OnFreeMem(reinterpret_cast<TOpenDialogResults*>(wParam));
    }
    return slot.Host != nullptr ? slot.Host(window, QDM_FREEMEM, wParam, lParam) : 0;
}

// The host callback carries no context, so the function's own address does: each Index
// instantiates a separate function that reads only its own table entry.
template <std::size_t Index>
LRESULT forwardToSlot(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    TSlot& slot = slotTable()[Index];
    if (!slot.InUse) {
        return 0;
    }
    if (msg == QDM_FREEMEM) {
        // Moved out first: the calls below may re-enter the library and
        // this table.
        TSlot ended = std::exchange(slot, TSlot{});
        return finishWithFreeMem(std::move(ended), window, wParam, lParam);
    }
    // Other messages leave the binding in place; only QDM_FREEMEM ends it.
    const TDialogCallback host = slot.Host;
    return host != nullptr ? host(window, msg, wParam, lParam) : 0;
}

// Which shared dialog a message is about; end() when none is known.
std::vector<TSlot>::iterator sharedSlotOf(UINT msg, WPARAM wParam) {
    std::vector<TSlot>& slots = sharedSlots();
    if (msg == QDM_RESULTS || msg == QDM_FREEMEM) {
        const auto* results = reinterpret_cast<const TOpenDialogResults*>(wParam);
        if (results == nullptr) {
            return slots.end();
        }
        const auto found = std::find_if(slots.begin(), slots.end(), [results](const TSlot& slot) {
            return namesBuffersOf(slot, *results);
        });
        const bool namesNone = results->FileName == nullptr && results->Files == nullptr;
        // Only a QDM_FREEMEM that names no buffers at all goes on to the search below. A record
        // naming unknown buffers yields end(), so it cannot end another dialog's binding.
        if (found != slots.end() || msg == QDM_RESULTS || !namesNone) {
            return found;
        }
        // A dialog whose owner released the buffers early reports its
        // QDM_FREEMEM with none named, right after its QDM_CLOSING.
        const auto closed = std::find_if(slots.rbegin(), slots.rend(),
                                         [](const TSlot& slot) { return slot.Closed; });
        // A reverse iterator's base() points one element further on, so std::prev gives the
        // element found. Searching from the back picks the newest closed dialog.
        return closed == slots.rend() ? slots.end() : std::prev(closed.base());
    }
    if (msg == QDM_WINDOW_HANDLE) {
        // Sent while the call that opens the dialog runs, so the newest
        // binding without a window is that call's.
        const auto newest = std::find_if(slots.rbegin(), slots.rend(),
                                         [](const TSlot& slot) { return slot.Window == 0; });
        if (newest == slots.rend()) {
            return slots.end();
        }
        // This lookup also changes state: the window stored here is what later messages that carry
        // a window are matched by.
        newest->Window = wParam;
        return std::prev(newest.base());
    }
    // What is left is matched by window. The test for 0 keeps a message without a window from
    // matching a binding whose window is not known yet.
    return std::find_if(slots.begin(), slots.end(), [wParam](const TSlot& slot) {
        return wParam != 0 && slot.Window == wParam;
    });
}

LRESULT forwardShared(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::vector<TSlot>& slots = sharedSlots();
    const auto found = sharedSlotOf(msg, wParam);
    if (found == slots.end()) {
        return 0;
    }
    if (msg == QDM_FREEMEM) {
        // The binding leaves the list before anything is called, because the release handler or
        // the host may open or end other dialogs and so change the list.
        TSlot ended = std::move(*found);
        slots.erase(found);
        return finishWithFreeMem(std::move(ended), window, wParam, lParam);
    }
    if (msg == QDM_CLOSING) {
        found->Closed = true;
    }
    // The host pointer is copied out first; the host may open another dialog, and the list may
    // then move its elements and leave `found` dangling.
    const TDialogCallback host = found->Host;
    return host != nullptr ? host(window, msg, wParam, lParam) : 0;
}

// The pack expands in index order, so Forwarders[i] is the function that serves slotTable()[i].
// Binding and unbinding both rely on that pairing.
template <std::size_t... Index>
constexpr std::array<TDialogCallback, CallbackSlotCount>
makeForwarders(std::index_sequence<Index...>) {
    return {&forwardToSlot<Index>...};
}

constexpr std::array<TDialogCallback, CallbackSlotCount> Forwarders =
    makeForwarders(std::make_index_sequence<CallbackSlotCount>{});

} // namespace

// Takes the first free table entry. With all 32 in use, the next binding goes to the end of the
// shared list, which keeps that list oldest first.
TDialogCallback bindCallbackSlot(const void* owner, TDialogCallback host,
                                 const TOpenDialogResults& buffers, TFreeMemHandler onFreeMem) {
    auto& slots = slotTable();
    for (std::size_t i = 0; i < CallbackSlotCount; ++i) {
        if (!slots[i].InUse) {
            slots[i] = slotFor(owner, host, buffers, std::move(onFreeMem));
            return Forwarders[i];
        }
    }
    sharedSlots().push_back(slotFor(owner, host, buffers, std::move(onFreeMem)));
    return &forwardShared;
}

// A table forwarder identifies its entry by address alone. The shared one stands for several
// dialogs, so there the buffers decide which binding goes.
void unbindCallbackSlot(TDialogCallback forwarder, const TOpenDialogResults& buffers) {
    if (forwarder == &forwardShared) {
        std::erase_if(sharedSlots(),
                      [&buffers](const TSlot& slot) { return namesBuffersOf(slot, buffers); });
        return;
    }
    for (std::size_t i = 0; i < CallbackSlotCount; ++i) {
        if (Forwarders[i] == forwarder) {
            slotTable()[i] = TSlot{};
        }
    }
}

// Only the owner and its handler are cleared. The entry stays in use, so the host still receives
// the remaining messages up to QDM_FREEMEM.
void forgetCallbackOwner(const void* owner) {
    const auto forget = [owner](TSlot& slot) {
        if (slot.InUse && slot.Owner == owner) {
            slot.Owner = nullptr;
            slot.OnFreeMem = nullptr;
        }
    };
    std::for_each(slotTable().begin(), slotTable().end(), forget);
    std::for_each(sharedSlots().begin(), sharedSlots().end(), forget);
}

std::size_t boundCallbackCount() {
    const auto& slots = slotTable();
    return sharedSlots().size() +
           static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(),
                                                  [](const TSlot& slot) { return slot.InUse; }));
}

} // namespace ravlo::detail
