// The object model's shared library. Its COM server exports arrive with the module entry;
// until then the library carries the runtime support only.
