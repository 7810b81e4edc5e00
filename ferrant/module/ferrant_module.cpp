// The transport's shared library. Its COM classes and server exports arrive with the
// transport object; until then the library carries the support units only.
