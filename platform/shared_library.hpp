// A system library mapped at its first use rather than at start.
//
// Fontconfig, GIO with GLib, and ICU pull in some twenty libraries whose
// loading made up most of the start's time and of the idle process's memory;
// the protocol needs none of them, and each tool needs at most one or two.
#pragma once

#include <dlfcn.h>

namespace orvik::platform {

class SharedLibrary {
public:
    // Maps `soname` (e.g. "libfontconfig.so.1") with its dependencies.
    explicit SharedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    // Never unmapped: the functions found in it stay in use until the end.
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function named `name` in the library or its dependencies, with the
    // type of its declaration; null when either is missing.
    template <class Function>
    Function* find(const char* name) const {
        return handle_ ? reinterpret_cast<Function*>(::dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_;
};

}  // namespace orvik::platform

// Declares a pointer to `function` typed as its header declares it, under
// the function's own name, so calls through a table read like direct calls.
#define ORVIK_LIBRARY_FUNCTION(function) decltype(&::function) function = nullptr

// Looks `function` up in `library` into `table.function`. Its name is taken
// after macro expansion, since ICU renames every function with its version.
#define ORVIK_FIND_FUNCTION(library, table, function) \
    ((table).function = (library).find<decltype(::function)>(ORVIK_FUNCTION_NAME(function)))
#define ORVIK_FUNCTION_NAME(function) ORVIK_STRINGIFY(function)
#define ORVIK_STRINGIFY(text) #text
