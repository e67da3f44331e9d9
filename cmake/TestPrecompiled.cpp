// The source of the library that builds a group's precompiled test header (it has no code).
