#pragma once
#include <memory>
#include <string>
#include <vector>

namespace quillfen::input {

// The user's input sources as IBus keeps them: the engines the daemon knows (installed),
// the preload list in IBus's settings (enabled) and the global engine (selected).
class InputSources {
public:
    virtual ~InputSources() = default;
    // Whether the running daemon knows an engine of this name.
    virtual bool installed(const std::string& engine) = 0;
    virtual bool enabled(const std::string& engine) = 0;
    virtual void enable(const std::string& engine) = 0;
    virtual void disable(const std::string& engine) = 0;
    virtual bool selected(const std::string& engine) = 0;
    // False when the daemon refused.
    virtual bool select(const std::string& engine) = 0;
    // Switches to another enabled engine when this one is selected.
    virtual void deselect(const std::string& engine) = 0;

    // The daemon of IBUS_ADDRESS or of this display, and IBus's settings in GSettings.
    static std::unique_ptr<InputSources> ibus();
};

} // namespace quillfen::input
