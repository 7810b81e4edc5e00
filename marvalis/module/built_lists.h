// The module's loop over the lists of built classes that the build names for it (BuiltLists(),
// generated: one list per idl extension whose class sources the module compiles, built_list.h),
// run by the module entry on attach and detach: a folder that adds an extension changes no line.
#pragma once

namespace Global {

// Installs every list's factory classes (connection/factory_class_install.h) and its entities'
// data creators (framework/built_entity_data.h). A list the registries refuse (an entry whose
// creator makes another class, a class without a type code) leaves that list's classes "not
// available"; the debugger output names the list. The other lists are installed all the same.
void InstallBuiltLists();
// Removes what InstallBuiltLists installed, where it is still the registered one.
void RemoveBuiltLists();

}  // namespace Global
