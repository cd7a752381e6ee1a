/*
 * Counts how many distinct command names in a list of paths can be completed. A name counts if it
 * is in the given set, has a spec, or is covered by a manual page. The first two tests run on the
 * calling thread, and only names that fail both go to the manual-page check, which is spread over
 * several threads. The overload taking an engine just wraps its spec store and manual pages as
 * callbacks for the other one.
 */
#include "QuillfenCompletion/CommandCoverage.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/SpecStore.hpp"

namespace quillfen::completion {

CommandCoverage CommandCoverage::measure(const std::vector<std::string>& paths, const std::set<std::string>& completed,
                                         const CompletionEngine& engine, const std::function<bool()>& cancelled) {
    std::function<bool(const std::string&, const std::string&)> covers;
    // Without manual pages `covers` stays empty and the third check is skipped. `cancelled` is
    // called from the worker threads too, so it must bear concurrent calls.
    if (ManPages* pages = engine.manPages()) {
        covers = [pages, &cancelled](const std::string& name, const std::string& path) {
            return !(cancelled && cancelled()) && pages->covers(name, path);
        };
    }
    return measure(
        paths, completed, [&](const std::string& name) { return engine.store().resolve(name).has_value(); }, covers);
}

CommandCoverage CommandCoverage::measure(const std::vector<std::string>& paths, const std::set<std::string>& completed,
                                         const std::function<bool(const std::string&)>& hasSpec,
                                         const std::function<bool(const std::string&, const std::string&)>& covers) {
    std::vector<std::pair<std::string, std::string>> distinct;
    std::unordered_map<std::string, std::size_t> seen;
    for (const auto& path : paths) {
        // The last non-empty piece between slashes names the command.
        std::size_t end = path.size();
        // Trailing slashes are dropped: "/usr/bin/" gives "bin", and a path of slashes alone is
        // skipped.
        while (end > 0 && path[end - 1] == '/') {
            --end;
        }
        if (end == 0) {
            continue;
        }
        std::size_t start = path.rfind('/', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string name = path.substr(start, end - start);
        // The first path of a name wins, so with "/usr/bin/ls" before "/bin/ls" the manual check
        // gets the former.
        if (seen.emplace(name, distinct.size()).second) {
            distinct.emplace_back(std::move(name), path);
        }
    }
    // Points into `distinct`, which must not grow from here on.
    std::vector<const std::pair<std::string, std::string>*> uncovered;
    for (const auto& pair : distinct) {
        if (!completed.contains(pair.first) && !(hasSpec && hasSpec(pair.first))) {
            uncovered.push_back(&pair);
        }
    }
    std::int64_t found = 0;
    if (covers && !uncovered.empty()) {
        const std::size_t workers = std::min<std::size_t>(uncovered.size(), 4);
        std::mutex lock;
        // Each worker takes every workers-th name: of 10 names and 4 workers, worker 1 checks 1, 5
        // and 9. It counts locally and takes the lock once.
        auto work = [&](std::size_t k) {
            std::int64_t count = 0;
            for (std::size_t i = k; i < uncovered.size(); i += workers) {
                if (covers(uncovered[i]->first, uncovered[i]->second)) {
                    ++count;
                }
            }
            std::lock_guard guard(lock);
            found += count;
        };
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        // If the third start fails, two threads run shares 1 and 2, and the loop in the handler
        // does share 3.
        try {
            for (std::size_t k = 1; k < workers; ++k) {
                threads.emplace_back(work, k);
            }
        } catch (const std::system_error&) {
            // Fewer threads than wanted: the calling thread checks the rest itself.
            for (std::size_t k = threads.size() + 1; k < workers; ++k) {
                work(k);
            }
        }
        work(0);
        // Joining must come before `found` is read, and before the locals that the workers use go
        // away.
        for (auto& thread : threads) {
            thread.join();
        }
    }
    auto total = static_cast<std::int64_t>(distinct.size());
    // With 10 names, 4 uncovered and 1 of those found, the result is 10 - 4 + 1 = 7.
    return CommandCoverage{total - static_cast<std::int64_t>(uncovered.size()) + found, total};
}

} // namespace quillfen::completion
