"""One emitter per generated file kind; cxx holds the C++ spellings they share."""
