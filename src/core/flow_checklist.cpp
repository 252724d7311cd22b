#include "core/flow_checklist.h"

#include "core/flow_stage.h"

namespace tessaron {

std::optional<ItemKind> ItemKind::fromRaw(std::string_view raw) {
    for (ItemKind kind : all) {
        if (kind.rawValue() == raw)
            return kind;
    }
    return std::nullopt;
}

std::string_view ItemKind::rawValue() const {
    switch (value_) {
    case figma:
        return "figma";
    case ai:
        return "ai";
    case addon:
        return "addon";
    case access:
        return "access";
    case open:
        return "open";
    }
    return "figma";
}

namespace Flow {

std::string_view caseName(Tick tick) {
    switch (tick) {
    case Tick::done:
        return "done";
    case Tick::current:
        return "current";
    case Tick::waiting:
        return "waiting";
    case Tick::skipped:
        return "skipped";
    }
    return "waiting";
}

std::vector<ChecklistEntry> checklist(const Snapshot &snapshot) {
    const SetupStage s = stage(snapshot);
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < std::size(itemStages); ++i) {
        if (itemStages[i].second == s)
            position = i;
    }

    std::vector<ChecklistEntry> out;
    out.reserve(std::size(itemStages));
    for (std::size_t i = 0; i < std::size(itemStages); ++i) {
        const ItemKind kind = itemStages[i].first;
        Tick tick;
        if (kind == ItemKind::ai && snapshot.aiSkipped && snapshot.report && !aiDetected(*snapshot.report) &&
            s >= SetupStage::addToFigma)
            tick = Tick::skipped;
        else if (kind == ItemKind::access && !snapshot.accessGranted && snapshot.accessSkipped &&
                 (s == SetupStage::openInFigma || s == SetupStage::done))
            tick = Tick::skipped;
        else if (s == SetupStage::done)
            tick = (kind != ItemKind::open || snapshot.pluginSeen) ? Tick::done : Tick::skipped;
        else if (!position)
            tick = Tick::waiting;
        else
            tick = i < *position ? Tick::done : i == *position ? Tick::current : Tick::waiting;
        out.push_back({kind, tick});
    }
    return out;
}

} // namespace Flow
} // namespace tessaron
