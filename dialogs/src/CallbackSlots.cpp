#include "CallbackSlots.h"

#include <array>
#include <utility>

namespace ravlo::detail {
namespace {

// Open non-modal dialogs of the component at one time; past this a call
// hands the library the host's callback directly.
constexpr std::size_t SlotCount = 32;

struct TSlot {
    bool InUse = false;
    const void* Owner = nullptr;
    TDialogCallback Host = nullptr;
    TFreeMemHandler OnFreeMem;
};

std::array<TSlot, SlotCount>& slotTable() {
    static std::array<TSlot, SlotCount> slots;
    return slots;
}

template <std::size_t Index>
LRESULT forwardToSlot(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    TSlot& slot = slotTable()[Index];
    if (!slot.InUse) {
        return 0;
    }
    // Copies: the calls below may re-enter the library and this table.
    const TDialogCallback host = slot.Host;
    if (msg == QDM_FREEMEM) {
        TFreeMemHandler onFreeMem = std::move(slot.OnFreeMem);
        slot = TSlot{};
        if (onFreeMem && wParam != 0) {
            onFreeMem(reinterpret_cast<TOpenDialogResults*>(wParam));
        }
    }
    return host != nullptr ? host(window, msg, wParam, lParam) : 0;
}

template <std::size_t... Index>
constexpr std::array<TDialogCallback, SlotCount> makeForwarders(std::index_sequence<Index...>) {
    return {&forwardToSlot<Index>...};
}

constexpr std::array<TDialogCallback, SlotCount> Forwarders =
    makeForwarders(std::make_index_sequence<SlotCount>{});

} // namespace

TDialogCallback bindCallbackSlot(const void* owner, TDialogCallback host,
                                 TFreeMemHandler onFreeMem) {
    auto& slots = slotTable();
    for (std::size_t i = 0; i < SlotCount; ++i) {
        if (!slots[i].InUse) {
            slots[i] = TSlot{true, owner, host, std::move(onFreeMem)};
            return Forwarders[i];
        }
    }
    return nullptr;
}

void unbindCallbackSlot(TDialogCallback forwarder) {
    for (std::size_t i = 0; i < SlotCount; ++i) {
        if (Forwarders[i] == forwarder) {
            slotTable()[i] = TSlot{};
        }
    }
}

void forgetCallbackOwner(const void* owner) {
    for (TSlot& slot : slotTable()) {
        if (slot.InUse && slot.Owner == owner) {
            slot.Owner = nullptr;
            slot.OnFreeMem = nullptr;
        }
    }
}

} // namespace ravlo::detail
