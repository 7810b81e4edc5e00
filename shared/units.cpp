// The shared client units have not been built yet.
