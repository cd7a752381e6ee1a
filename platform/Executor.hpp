#pragma once
#include <functional>

namespace quillfen::platform {

// Where a piece of work runs: the main actor (the tool's event loop, the app's UI
// thread) or a worker off it. Tasks posted to one executor run one at a time, in the
// order they were posted, and never inside post itself.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> task) = 0;
};

} // namespace quillfen::platform
