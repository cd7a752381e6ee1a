.pragma library

// The value, for a binding that must also follow properties its value is worked out from
// elsewhere (by a C++ call): a property read on its own, for its side effect, is compiled
// away in an optimised build and the binding would no longer follow it; an argument is
// always read.
function follow(dependencies, value) {
    return value
}
