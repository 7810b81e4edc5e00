// The creators of the extensible data classes of the extension-defined entity kinds
// (stub_data_classes.h), registered under the classes' names: the five stub classes, whose
// factories make them for whatever type code an extension gives their kind, and the five named
// field-level classes (Global::RegisterNamedEntityDataCreator, framework/entity_data_creators.h).
#pragma once

namespace Global {

// The module registers them once at load and removes them at unload.
void RegisterStubEntityDataCreators();
void RemoveStubEntityDataCreators();

}  // namespace Global
