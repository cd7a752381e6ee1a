/*
 * Counts the uses of names per context, scores them by number and age, and keeps the counts in a
 * JSON file. record changes the maps in memory and queues one delayed write, flush and the
 * destructor cut that delay short, and reset clears the maps and queues the file's removal. Writes
 * and removal run on one serial queue and so keep their order. stateLock_ guards the counts and
 * the save flag, delayLock_ the waking of a waiting write, and the two are never held together.
 */
#include "QuillfenCompletion/UsageIndex.hpp"

#include <cmath>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/RegularFile.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Json.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::completion {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxTextLength = 256;
constexpr std::int64_t kMaxFileBytes = 4194304;
// A total above kScaleAbove is scaled down to about kScaleTo or less, so at least a thousand more
// uses fit before prune has to run again.
constexpr double kScaleAbove = 10000;
constexpr double kScaleTo = 9000;

bool acceptableText(std::string_view text) {
    // Characters are grapheme clusters; the byte length bounds them from above.
    return text.size() <= kMaxTextLength || platform::graphemeCount(text) <= kMaxTextLength;
}

double secondsOf(UsageIndex::Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

const platform::Log& usageLog() {
    static const platform::Log log("dev.quillfen", "usage");
    return log;
}

} // namespace

std::string_view toString(UsageLearning l) {
    switch (l) {
    case UsageLearning::runs:
        return "runs";
    case UsageLearning::picks:
        return "picks";
    case UsageLearning::off:
        return "off";
    }
    return "off";
}

// Compares through toString, so both directions share one spelling. The match is exact: "Runs"
// gives nullopt.
std::optional<UsageLearning> usageLearningFrom(std::string_view raw) {
    for (UsageLearning l : allUsageLearningCases()) {
        if (toString(l) == raw) {
            return l;
        }
    }
    return std::nullopt;
}

const std::vector<UsageLearning>& allUsageLearningCases() {
    static const std::vector<UsageLearning> cases = {UsageLearning::runs, UsageLearning::picks, UsageLearning::off};
    return cases;
}

fs::path UsageIndex::file(const fs::path& home) { return home / ".local/share/quillfen/usage.json"; }

fs::path UsageIndex::defaultFile(const platform::UserPaths& paths) { return paths.dataDirectory() / "usage.json"; }

UsageIndex::UsageIndex(std::optional<fs::path> file, std::chrono::duration<double> saveDelay)
    : file_(std::move(file)), saveDelay_(saveDelay),
      queue_(std::make_unique<platform::SerialQueue>("dev.quillfen.completion.usage")) {
    if (file_) {
        load();
    }
}

UsageIndex::~UsageIndex() {
    {
        // Set under delayLock_ so that a waiting job cannot test its condition just before the
        // change and then miss the notification.
        std::lock_guard guard(delayLock_);
        stopping_ = true;
    }
    delayWake_.notify_all();
    // The queued jobs use this object's members, so they have to finish before any member is
    // destroyed.
    queue_.reset(); // runs what is queued: a pending write happens now rather than never
}

// A value of the wrong shape anywhere leaves the index empty, while well-formed entries with
// unusable contents are dropped one by one further down. All of it is built in local variables, so
// an early return leaves the members untouched.
void UsageIndex::load() {
    auto contents = platform::RegularFile::read(*file_, kMaxFileBytes);
    if (!contents) {
        return;
    }
    json root = json::parse(contents->data, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return;
    }
    auto version = root.find("version");
    auto stored = root.find("contexts");
    if (version == root.end() || !version->is_number_integer() || stored == root.end() || !stored->is_object()) {
        return;
    }
    std::map<std::string, std::map<std::string, Entry>> contexts;
    for (auto c = stored->begin(); c != stored->end(); ++c) {
        if (!c.value().is_object()) {
            return;
        }
        std::map<std::string, Entry> entries;
        for (auto n = c.value().begin(); n != c.value().end(); ++n) {
            const json& e = n.value();
            if (!e.is_object()) {
                return;
            }
            auto count = e.find("count");
            auto last = e.find("last");
            if (count == e.end() || last == e.end() || !count->is_number() || !last->is_number()) {
                return;
            }
            entries.emplace(n.key(), Entry{count->get<double>(), last->get<double>()});
        }
        contexts.emplace(c.key(), std::move(entries));
    }
    if (version->get<std::int64_t>() != 1) {
        return;
    }
    // The file stores no total, so it is summed from the entries that are kept.
    double total = 0;
    for (auto c = contexts.begin(); c != contexts.end();) {
        auto& entries = c->second;
        // Holds the file to the same limits on names as record, and drops counts that are not
        // positive, which would distort the total and the scaling in prune.
        std::erase_if(entries, [](const auto& item) {
            const auto& [name, e] = item;
            return name.empty() || !acceptableText(name) || !std::isfinite(e.count) || e.count <= 0 ||
                   !std::isfinite(e.last);
        });
        if (entries.empty() || !acceptableText(c->first)) {
            c = contexts.erase(c);
            continue;
        }
        for (const auto& [name, e] : entries) {
            total += e.count;
        }
        ++c;
    }
    std::lock_guard guard(stateLock_);
    contexts_ = std::move(contexts);
    total_ = total;
}

void UsageIndex::record(const std::vector<Use>& uses, Clock::time_point date) {
    std::vector<const Use*> kept;
    for (const Use& u : uses) {
        if (!u.name.empty() && acceptableText(u.name) && acceptableText(u.context)) {
            kept.push_back(&u);
        }
    }
    if (kept.empty()) {
        return;
    }
    double when = secondsOf(date);
    bool wasScheduled;
    {
        std::lock_guard guard(stateLock_);
        for (const Use* u : kept) {
            // Only a new name gets the zero entry, so new and known names alike go through the
            // same step of adding 1.
            auto [it, inserted] = contexts_[u->context].try_emplace(u->name, Entry{0, when});
            it->second.count += 1;
            it->second.last = when;
            total_ += 1;
        }
        if (total_ > kScaleAbove) {
            prune();
        }
        // One pending write covers all uses recorded until it runs. Reading and setting the flag
        // under one lock means that of two threads recording at once, only one schedules the
        // write.
        wasScheduled = saveScheduled_;
        saveScheduled_ = true;
    }
    if (!wasScheduled) {
        scheduleSave();
    }
}

// The caller must hold stateLock_. Each count is multiplied by kScaleTo and divided by the old
// total, and names that fall below 1 are forgotten. With a total of 10001, a count of 2 becomes
// about 1.8 and stays, while a count of 1 becomes about 0.9 and goes.
void UsageIndex::prune() {
    double t = total_;
    double total = 0;
    for (auto c = contexts_.begin(); c != contexts_.end();) {
        for (auto e = c->second.begin(); e != c->second.end();) {
            double scaled = e->second.count * kScaleTo / t;
            if (scaled < 1) {
                e = c->second.erase(e);
            } else {
                e->second.count = scaled;
                total += scaled;
                ++e;
            }
        }
        c = c->second.empty() ? contexts_.erase(c) : std::next(c);
    }
    total_ = total;
}

void UsageIndex::scheduleSave() {
    // Counted from now and not from the start of the job, so time spent in the queue is part of
    // the delay.
    auto due = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(saveDelay_);
    std::uint64_t generation;
    {
        std::lock_guard guard(delayLock_);
        // Noted before the job is queued. A later flush raises the number, so the job sees the
        // difference and does not wait, even if it had not started when flush was called.
        generation = flushGeneration_;
    }
    queue_->async([this, due, generation] {
        {
            std::unique_lock lock(delayLock_);
            // This wait holds up the serial queue, so jobs behind it, such as the removal queued
            // by reset, wait as well.
            delayWake_.wait_until(lock, due, [&] { return stopping_ || flushGeneration_ != generation; });
        }
        writePending();
    });
}

void UsageIndex::writePending() {
    std::map<std::string, std::map<std::string, Entry>> copy;
    {
        std::lock_guard guard(stateLock_);
        if (!saveScheduled_) {
            return;
        }
        // Cleared before the file is written, so a use recorded in the meantime schedules a write
        // of its own. The copy lets the slow file work run without stateLock_.
        saveScheduled_ = false;
        copy = contexts_;
    }
    if (!file_) {
        return;
    }
    try {
        json contexts = json::object();
        for (const auto& [context, entries] : copy) {
            json names = json::object();
            for (const auto& [name, e] : entries) {
                names[name] = json{{"count", e.count}, {"last", e.last}};
            }
            contexts[context] = std::move(names);
        }
        json stored = json{{"version", 1}, {"contexts", std::move(contexts)}};
        // Written 0600 from the first byte; a missing folder is made 0700.
        platform::writeFileAtomically(*file_, platform::compactJson(stored), 0600);
        ::chmod(file_->c_str(), 0600);
    } catch (const std::exception& e) {
        // The save flag is already clear, so the counts stay in memory and are next written after
        // a later record schedules a save.
        usageLog().error("usage not saved: {}", e.what());
    }
}

// The score is the count times a weight for the age of the last use. Ten uses score 20 when the
// last was two hours ago and 2.5 when it was a month ago.
std::map<std::string, double> UsageIndex::frecency(const std::string& context, Clock::time_point date) const {
    std::map<std::string, Entry> entries;
    {
        std::lock_guard guard(stateLock_);
        auto it = contexts_.find(context);
        if (it == contexts_.end()) {
            return {};
        }
        entries = it->second;
    }
    double now = secondsOf(date);
    std::map<std::string, double> scores;
    for (const auto& [name, e] : entries) {
        double age = now - e.last;
        // The limits are an hour, a day and a week in seconds. A last use later than `date` gives
        // a negative age and so the highest weight.
        double weight = age < 3600 ? 4 : age < 86400 ? 2 : age < 604800 ? 0.5 : 0.25;
        scores.emplace(name, e.count * weight);
    }
    return scores;
}

void UsageIndex::reset() {
    {
        std::lock_guard guard(stateLock_);
        contexts_.clear();
        total_ = 0;
        // Makes a write that is still waiting return without saving. A write already past that
        // test finishes first, and the removal queued below then deletes its file.
        saveScheduled_ = false;
    }
    queue_->async([this] {
        if (file_) {
            std::error_code ignored;
            // With an error_code, a missing file or a failed removal does not throw inside the
            // queue's job.
            fs::remove(*file_, ignored);
        }
    });
}

// Wakes the waiting write, then runs writePending once more behind it. Whichever comes first
// saves, and the other finds the flag clear unless a new use was recorded in between.
void UsageIndex::flush() {
    {
        std::lock_guard guard(delayLock_);
        ++flushGeneration_;
    }
    delayWake_.notify_all();
    queue_->sync([this] { writePending(); });
}

std::map<std::string, std::map<std::string, UsageIndex::Entry>> UsageIndex::contexts() const {
    std::lock_guard guard(stateLock_);
    return contexts_;
}

double UsageIndex::total() const {
    std::lock_guard guard(stateLock_);
    return total_;
}

} // namespace quillfen::completion
