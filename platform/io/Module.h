// SPDX-License-Identifier: MIT

#pragma once

// A shared module (a library loaded at run time) and the functions found in
// it by name: the one way the libraries load modules. The module is held
// while the object lives; keep() leaves it loaded for the rest of the
// process, for modules whose code outlives any owner (objects made by it).

#include <string>
#include <utility>

namespace ravlo::io {

// A loaded shared library (dlopen), unloaded when the object goes.
class Module {
public:
    Module() = default;
    ~Module();
    //@{
    // Takes other's handle over; other is left empty.
    Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Module& operator=(Module&& other) noexcept;
    //@}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the module: a name with a slash is opened as it stands, a bare
    // name through the loader's own search, which never looks in the current
    // folder. A module's initialisers may change the floating-point
    // environment; the caller's rounding and exception masks survive the
    // load. Empty when the module does not load.
    static Module load(const std::string& path);

    // The module of that name if the process has loaded it already (linked
    // or loaded before); never loads one. Empty otherwise.
    static Module findLoaded(const std::string& name);

    // The folder, with its trailing '/', of the module that holds the code
    // or data at address; empty when it cannot be told.
    static std::string folderOf(const void* address);

    explicit operator bool() const { return handle_ != nullptr; } // a module is held

    // The function or object of that name, or nullptr.
    void* find(const char* name) const;

    // The same, into a function pointer of the right type; true when found.
    template <typename Function> bool find(const char* name, Function& target) const {
        target = reinterpret_cast<Function>(find(name));
        return target != nullptr;
    }

    // Gives up this object's hold without unloading: the module stays loaded
    // until the process ends.
    void keep() { handle_ = nullptr; }

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

} // namespace ravlo::io
