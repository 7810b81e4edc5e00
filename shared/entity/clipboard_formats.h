// The suite's named clipboard formats, through which the client modules exchange entities with
// the suite's other programs. Each entry of the table gets its id by registering its name with
// the platform (RegisterClipboardFormatW), which gives every module of the process the same id
// for a name. Two start steps of the shared units register them: the clipboard step every entry
// but the two service formats, in table order; the entity-utility step the first eleven, the
// filter format and the two service formats. Together they set all seventeen ids.
#pragma once

#include "kx/types.h"

enum class KxClipboardFormat {
  Test,                // "CF_KxTEST"
  DesignStep,          // "CF_KxSTEP"
  Defect,              // "CF_KxBug"
  SubjectFolder,       // "CF_KxSubject"
  Requirement,         // "CF_KxRequir"
  TestInstance,        // "CF_KxRunTest"
  TestSet,             // "CF_KxTestSet"
  ComponentFolder,     // "CF_KxMoskerCompFolder"
  Component,           // "CF_KxMoskerComp"
  ComponentStep,       // "CF_KxMoskerCompStep"
  Html,                // "HTML Format"
  Service,             // "CF_Service"
  ServiceFolder,       // "CF_Service_Folder"
  Filter,              // "FILTER Format"
  ApplicationEntity,   // "CF_AppEntity"
  ChangeFolder,        // "CF_ChangeFolder"
  Change,              // "CF_Change"
};
constexpr int kClipboardFormatCount = 17;

const char16_t* ClipboardFormatName(KxClipboardFormat format);
// The format's id in this module; 0 until a start step registered it.
UINT ClipboardFormatId(KxClipboardFormat format);

// The start steps' registrations (run by SharedModuleStart).
void RegisterClipboardUnitFormats();
void RegisterEntityUtilityFormats();
// Forgets the ids (the end of the shared units in a module).
void ForgetClipboardFormats();
