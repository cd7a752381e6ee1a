// Compiled only to own a precompiled header that other targets share.
