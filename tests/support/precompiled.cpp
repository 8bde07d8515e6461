// Owns the precompiled test headers (tests/CMakeLists.txt) that the test
// programs reuse; it has no code of its own.
