// Our own reader over the parser's events rather than nlohmann's document tree: reading a 10 KB report
// and deriving everything the app shows from it costs 0.35 M instructions, against 1.32 M for building the
// tree alone (0.20x for a 1 MB report; bench/report_callgrind.sh, December 2026). The app reads a report
// every 15 seconds for as long as it runs.

#include "core/report_reader.h"

#include "core/text.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_events.h"

namespace tessaron {
namespace {

// One member's value as far as a report cares. `present` tells a member of an unused type from an
// absent one: of a list of keys, the first one present counts, whatever its type.
struct Value {
    bool present = false;
    std::optional<std::string> text;
    std::optional<std::int64_t> integer;
    std::optional<bool> flag;
};

// Integers are numbers with an exact integral value in the signed 64-bit range: 2, 2.0 and 2e0 are 2;
// 1.5, 2^63 and `true` are not integers.
std::optional<std::int64_t> integerOf(std::uint64_t u) {
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(u);
}

std::optional<std::int64_t> integerOf(double d) {
    constexpr double limit = 9223372036854775808.0; // 2^63, exactly representable
    if (std::trunc(d) != d || d < -limit || d >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

Value *firstPresent(std::initializer_list<Value *> values) {
    for (Value *value : values) {
        if (value->present)
            return value;
    }
    return nullptr;
}

// The text of `value` (moved out), or nothing when it is absent or not a string.
std::optional<std::string> takeText(Value *value) {
    return value ? std::move(value->text) : std::nullopt;
}

// The containers a report is made of; any other container is skipped whole.
enum class Frame : std::uint8_t { skipped, root, stepList, step, fix, openFileList, openFile, agent };

// Members whose value may be a container the report reads.
enum class Container : std::uint8_t { none, steps, checks, openFiles, claude, codex, fix };

// Forgets a value; cheap when it was never set, which is the common case.
void clear(Value &value) {
    if (value.present)
        value = Value{};
}

struct StepMembers {
    Value id, step, name, state, status, result, message, detail, title;
    // "fix": a string, or an object whose label, message or command is the text.
    bool fixIsObject = false;
    std::optional<std::string> fixText;
    Value label, fixMessage, command;

    void clear() {
        for (Value *v : {&id, &step, &name, &state, &status, &result, &message, &detail, &title, &label,
                         &fixMessage, &command})
            tessaron::clear(*v);
        fixIsObject = false;
        fixText.reset();
    }
};

struct OpenFileMembers {
    Value fileName, aiSessions, outdated, completedCalls;

    void clear() {
        for (Value *v : {&fileName, &aiSessions, &outdated, &completedCalls})
            tessaron::clear(*v);
    }
};

// Every value lands in `pending_` (the slot of the member just named) or, for containers, opens the
// matching frame.
class Reader final : public JsonEvents {
  public:
    bool null() override { return scalar(Value{true, {}, {}, {}}); }
    bool boolean(bool v) override { return scalar(Value{true, {}, {}, v}); }
    bool integer(std::int64_t v) override { return scalar(Value{true, {}, v, {}}); }
    bool unsignedInteger(std::uint64_t v) override { return scalar(Value{true, {}, integerOf(v), {}}); }
    bool floating(double v) override { return scalar(Value{true, {}, integerOf(v), {}}); }
    bool string(std::string_view v) override {
        // Only the strings a report keeps are copied.
        if (!pending_ && pendingContainer_ != Container::fix)
            return scalar(Value{true, {}, {}, {}});
        return scalar(Value{true, std::string(v), {}, {}});
    }

    bool key(std::string_view name) override {
        pending_ = nullptr;
        pendingContainer_ = Container::none;
        name_ = name; // valid during this call only
        switch (frames_.back()) {
        case Frame::root:
            rootKey();
            break;
        case Frame::step:
            stepKey();
            break;
        case Frame::fix:
            pending_ =
                pick({{"label", &step_.label}, {"message", &step_.fixMessage}, {"command", &step_.command}});
            break;
        case Frame::openFile:
            pending_ = pick({{"fileName", &openFile_.fileName},
                             {"aiSessions", &openFile_.aiSessions},
                             {"outdated", &openFile_.outdated},
                             {"completedCalls", &openFile_.completedCalls}});
            break;
        case Frame::agent:
            pending_ = name_ == "loaded" ? &agentLoaded_ : nullptr;
            break;
        default:
            break;
        }
        return true;
    }

    bool startObject() override {
        if (frames_.size() >= maxReportDepth)
            return false;
        const Frame parent = frames_.empty() ? Frame::skipped : frames_.back();
        Frame frame = Frame::skipped;
        if (frames_.empty()) {
            frame = Frame::root;
        } else if (parent == Frame::stepList) {
            step_.clear();
            frame = Frame::step;
        } else if (parent == Frame::openFileList) {
            openFile_.clear();
            frame = Frame::openFile;
        } else if (pendingContainer_ == Container::claude || pendingContainer_ == Container::codex) {
            agentTarget_ = pendingContainer_ == Container::claude ? &claude_ : &codex_;
            *agentTarget_ = std::nullopt;
            agentLoaded_ = Value{};
            frame = Frame::agent;
        } else if (pendingContainer_ == Container::fix) {
            step_.fixIsObject = true;
            step_.fixText.reset();
            clear(step_.label);
            clear(step_.fixMessage);
            clear(step_.command);
            frame = Frame::fix;
        } else {
            otherContainer();
        }
        return enter(frame);
    }

    bool startArray() override {
        if (frames_.size() >= maxReportDepth)
            return false;
        Frame frame = Frame::skipped;
        if (frames_.empty()) {
            isArray_ = true;
            stepTarget_ = &topSteps_;
            frame = Frame::stepList;
        } else if (pendingContainer_ == Container::steps || pendingContainer_ == Container::checks) {
            auto &list = pendingContainer_ == Container::steps ? steps_ : checks_;
            list.emplace();
            stepTarget_ = &*list;
            frame = Frame::stepList;
        } else if (pendingContainer_ == Container::openFiles) {
            openFiles_.emplace();
            frame = Frame::openFileList;
        } else {
            otherContainer();
        }
        return enter(frame);
    }

    bool endObject() override {
        switch (frames_.back()) {
        case Frame::step:
            finishStep();
            break;
        case Frame::fix:
            step_.fixText = takeText(firstPresent({&step_.label, &step_.fixMessage, &step_.command}));
            break;
        case Frame::openFile:
            finishOpenFile();
            break;
        case Frame::agent:
            *agentTarget_ = agentLoaded_.integer;
            break;
        default:
            break;
        }
        return leave();
    }

    bool endArray() override { return leave(); }

    // The report, once the parse accepted the whole text.
    std::optional<EngineReport> report() {
        if (!started_)
            return std::nullopt;
        EngineReport report;
        if (isArray_) {
            report.steps = std::move(topSteps_);
            return report;
        }
        if (steps_)
            report.steps = std::move(*steps_);
        else if (checks_)
            report.steps = std::move(*checks_);
        if (auto file = takeText(firstPresent({&currentFile_, &file_, &figmaFile_, &fileName_}));
            file && !file->empty())
            report.currentFile = std::move(file);
        if (const Value *running = firstPresent({&figmaRunning_, &figma_running_}))
            report.figmaRunning = running->flag;
        if (openFiles_)
            report.openFiles = std::move(*openFiles_);
        if (claude_)
            report.loaded.emplace("agent-claude", *claude_);
        if (codex_)
            report.loaded.emplace("agent-codex", *codex_);
        return report;
    }

  private:
    using Names = std::initializer_list<std::pair<std::string_view, Value *>>;

    Value *pick(Names names) const {
        for (const auto &[name, slot] : names) {
            if (name_ == name)
                return slot;
        }
        return nullptr;
    }

    void rootKey() {
        pending_ = pick({{"currentFile", &currentFile_},
                         {"file", &file_},
                         {"figmaFile", &figmaFile_},
                         {"fileName", &fileName_},
                         {"figmaRunning", &figmaRunning_},
                         {"figma_running", &figma_running_}});
        if (pending_)
            return;
        if (name_ == "steps")
            pendingContainer_ = Container::steps;
        else if (name_ == "checks")
            pendingContainer_ = Container::checks;
        else if (name_ == "openFiles")
            pendingContainer_ = Container::openFiles;
        else if (name_ == "claude")
            pendingContainer_ = Container::claude;
        else if (name_ == "codex")
            pendingContainer_ = Container::codex;
    }

    void stepKey() {
        pending_ = pick({{"id", &step_.id},
                         {"step", &step_.step},
                         {"name", &step_.name},
                         {"state", &step_.state},
                         {"status", &step_.status},
                         {"result", &step_.result},
                         {"message", &step_.message},
                         {"detail", &step_.detail},
                         {"title", &step_.title}});
        if (!pending_ && name_ == "fix")
            pendingContainer_ = Container::fix;
    }

    // A scalar value: the member just named takes it (a later duplicate replaces it).
    bool scalar(Value value) {
        if (frames_.empty())
            return false; // a bare scalar is not a report
        if (pending_)
            *pending_ = std::move(value);
        else
            containerMemberBecomes(std::move(value));
        pending_ = nullptr;
        pendingContainer_ = Container::none;
        return true;
    }

    // A member that may hold a container got a scalar.
    void containerMemberBecomes(Value value) {
        switch (pendingContainer_) {
        case Container::steps:
            steps_.reset();
            break;
        case Container::checks:
            checks_.reset();
            break;
        case Container::openFiles:
            openFiles_.reset();
            break;
        case Container::claude:
            claude_.reset();
            break;
        case Container::codex:
            codex_.reset();
            break;
        case Container::fix:
            step_.fixIsObject = false;
            step_.fixText = std::move(value.text);
            break;
        case Container::none:
            break;
        }
    }

    // The member just named holds a container of a kind the report does not read.
    void otherContainer() {
        if (pending_)
            *pending_ = Value{true, {}, {}, {}};
        else
            containerMemberBecomes(Value{true, {}, {}, {}});
    }

    bool enter(Frame frame) {
        started_ = true;
        frames_.push_back(frame);
        pending_ = nullptr;
        pendingContainer_ = Container::none;
        return true;
    }

    bool leave() {
        frames_.pop_back();
        pending_ = nullptr;
        pendingContainer_ = Container::none;
        return true;
    }

    void finishStep() {
        std::optional<std::string> id = takeText(firstPresent({&step_.id, &step_.step, &step_.name}));
        if (!id)
            return;
        EngineStep step;
        step.id = std::move(*id);
        if (auto word = takeText(firstPresent({&step_.state, &step_.status, &step_.result}))) {
            step.rawState = text::asciiLower(*word);
            step.state = StepState::lenient(step.rawState);
        }
        if (auto message = takeText(firstPresent({&step_.message, &step_.detail, &step_.title})))
            step.message = std::move(*message);
        if (step_.fixText && (step_.fixIsObject || !step_.fixText->empty()))
            step.fix = std::move(step_.fixText);
        stepTarget_->push_back(std::move(step));
    }

    void finishOpenFile() {
        OpenFile file;
        if (openFile_.fileName.text && !openFile_.fileName.text->empty())
            file.name = std::move(openFile_.fileName.text);
        file.aiSessions = openFile_.aiSessions.integer.value_or(0);
        file.outdated = openFile_.outdated.flag.value_or(false);
        file.completedCalls = openFile_.completedCalls.integer;
        openFiles_->push_back(std::move(file));
    }

    std::vector<Frame> frames_;
    bool started_ = false;
    bool isArray_ = false;
    std::string_view name_;
    Value *pending_ = nullptr;
    Container pendingContainer_ = Container::none;

    std::vector<EngineStep> topSteps_;
    std::vector<EngineStep> *stepTarget_ = nullptr;
    StepMembers step_;
    OpenFileMembers openFile_;
    Value agentLoaded_;
    std::optional<std::int64_t> *agentTarget_ = nullptr;

    std::optional<std::vector<EngineStep>> steps_, checks_;
    std::optional<std::vector<OpenFile>> openFiles_;
    std::optional<std::int64_t> claude_, codex_;
    Value currentFile_, file_, figmaFile_, fileName_, figmaRunning_, figma_running_;
};

} // namespace

std::optional<EngineReport> readReport(const char *first, const char *last) {
    try {
        Reader reader;
        if (!readJsonEvents(first, last, reader))
            return std::nullopt;
        return reader.report();
    } catch (...) {
        // Only an allocation failure can get here; it counts as unreadable output like any other.
        return std::nullopt;
    }
}

} // namespace tessaron
