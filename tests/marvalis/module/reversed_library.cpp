// The object model's library linked in reverse order (see CMakeLists.txt): its objects all come
// from the reversed archive, linked whole.
