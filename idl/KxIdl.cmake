# kx_add_idl(<target> <file.idl>): runs the interface generator at build time and makes
# <target>, a static library with the generated dispatch tables whose include directory holds
# the generated header (<stem>.h, named after the .idl file). A description that imports
# another one (importlib) links that one's target: list it after LINKS.
#   kx_add_idl(kx_testlib test/KxTestLib.idl)
#   kx_add_idl(kx_other Other.idl LINKS kx_testlib)
# With SERVER_CALLS the include directory also holds <stem>_server_calls.h, the rows of the
# [server_function] members and their packing class templates; code that includes it links the
# library that defines api/server_function_row.h (ferrant_core).
# With RAISING_WRAPPERS it also holds <stem>_raising.h: KxRaising<I> for each interface, whose
# members raise a failing HRESULT as a _com_error naming the interface (idlgen/raising_call.h,
# header only).
# With FORWARDING it also holds <stem>_forward.h and <stem>_forward.inl: KxForward<I, Derived, Base>
# for each interface marked [forwarded] or forwarded by a class skeleton of the library, whose
# members call the same-named operations of the class's implementation part, and KxDelegate for
# each one marked [delegated] (idlgen/forwarding.h, header only); the .inl holds the bodies, for
# the instantiating .cpp.
# With DOUBLES it also holds <stem>_doubles.h: KxNotImplemented<I, Base> for each interface, whose
# members answer E_NOTIMPL, the base of test doubles (idlgen/not_implemented.h, header only).
#
# kx_add_idl_library(<target> HEAD <head.idl> PARTS <part.idl>...): one library joined from a head
# (the library's uuid and version) and its part files, generated together into one static library
# <target>. Its include directory holds <stem>.h for every file and <head stem>_fwd.h, the library
# id, every interface declared, every IID and class id and every enum of the whole library.
#   kx_add_idl_library(kx_marvalis_api HEAD marvalis/KxAPIOLELib.idl PARTS marvalis/runtime_errors.idl ...)
# With FORWARDING every file also gets <stem>_forward.h and <stem>_forward.inl, and with DOUBLES
# <stem>_doubles.h, as above.
#
# Class skeletons: CLASSES <file.idl>... (kx_add_idl: CLASSES alone) names the files whose coclasses
# sit on a level (on(...)); each gets <stem>_classes.h, the skeletons KxImplements_<Coclass><D> that
# the classes' own headers include, and <stem>_classes.cpp, the forwarding instantiations of the
# classes, which is compiled into the target that owns the classes, not into the interface library:
#   kx_idl_class_sources(<owner> <idl target> [PARTS <stem>...])   (PARTS: only those parts' classes)
# kx_add_idl_library(<target> EXTENDS <library target> PARTS <part.idl>... [CLASSES ...]): parts
# of the library of <library target> that declare coclasses only, generated apart from it (test
# classes beside the object model's): <target> is an interface library of their headers. With
# OWN_CLASSES the parts hold the library's own classes (the object model's rows), whose names the
# factory table checks as the library's.
# BUILT_LIST <function> (both forms) writes <target>_factory_list.h and .cpp, the list of the built
# factory classes of the generated files (their factory coclasses on a level that name a
# factory_class(...)) as the C++ function <function> ("ns::Name"), compiled with the class sources;
# with FACTORY_TABLE <file> the generator checks those names against the factory table.
# kx_idl_class_sources names the idl target's list to its owner, and kx_built_lists(<owner>)
# compiles into the owner Global::BuiltLists(), every list the owner compiles, which the module's
# loop (marvalis/module/built_lists.h) installs: a folder's extension joins the loop unwritten.
# OBJECT_MAP <function> (a library, not an extension) writes <target>_object_map.h and .cpp, the
# object map of the library's creatable coclasses in their object_map(n) order as the C++ function
# <function>, compiled into the target owning the classes: kx_idl_object_map_sources(<owner> <target>).
# A description that imports such a library names its head (importlib("../marvalis/KxAPIOLELib.idl"))
# and lists <target> after LINKS: kx_add_idl gives the generator the head's parts.
set(KX_IDLGEN ${CMAKE_SOURCE_DIR}/tools/idlgen/idlgen.py CACHE INTERNAL "interface generator")
# Every file of the generator (the command line and its package): a generation command depends on
# all of them, so that editing any module regenerates.
file(GLOB_RECURSE kx_idlgen_package CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/idlgen/kxidl/*.py)
# The layer order of the include check is the generator's too (kxidl/layer_order.py).
set(KX_IDLGEN_FILES ${KX_IDLGEN} ${kx_idlgen_package} ${CMAKE_SOURCE_DIR}/tools/layercheck/layercheck.py
    CACHE INTERNAL "interface generator files")
set(KX_IDLGEN_INCLUDE ${CMAKE_SOURCE_DIR}/tools/idlgen/include CACHE INTERNAL "generated code support headers")

function(kx_add_idl target idl)
  cmake_parse_arguments(I "SERVER_CALLS;RAISING_WRAPPERS;FORWARDING;DOUBLES;CLASSES" "" "LINKS" ${ARGN})
  get_filename_component(source ${idl} ABSOLUTE)
  get_filename_component(stem ${idl} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  set(header ${out}/${stem}.h)
  set(tables ${out}/${stem}_tables.cpp)
  set(extra_outputs)
  set(extra_options)
  if(I_SERVER_CALLS)
    list(APPEND extra_outputs ${out}/${stem}_server_calls.h)
    list(APPEND extra_options --server-calls)
  endif()
  if(I_RAISING_WRAPPERS)
    list(APPEND extra_outputs ${out}/${stem}_raising.h)
    list(APPEND extra_options --raising-wrappers)
  endif()
  if(I_FORWARDING)
    list(APPEND extra_outputs ${out}/${stem}_forward.h ${out}/${stem}_forward.inl)
    list(APPEND extra_options --forwarding)
  endif()
  if(I_DOUBLES)
    list(APPEND extra_outputs ${out}/${stem}_doubles.h)
    list(APPEND extra_options --doubles)
  endif()
  set(class_sources)
  if(I_CLASSES)
    list(APPEND extra_outputs ${out}/${stem}_classes.h)
    list(APPEND class_sources ${out}/${stem}_classes.cpp)
    list(APPEND extra_options --classes ${source})
  endif()
  # A library in parts among LINKS is imported by its head: the generator is told its parts.
  set(imported_files)
  foreach(link ${I_LINKS})
    if(TARGET ${link})
      get_target_property(link_head ${link} KX_IDL_HEAD)
      if(link_head)
        get_target_property(link_parts ${link} KX_IDL_PARTS)
        list(APPEND extra_options --import-library ${link_head})
        foreach(part ${link_parts})
          list(APPEND extra_options --import-part ${part})
        endforeach()
        list(APPEND imported_files ${link_head} ${link_parts})
      endif()
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${header} ${tables} ${extra_outputs} ${class_sources}
    COMMAND Python3::Interpreter ${KX_IDLGEN} ${source} ${out} ${extra_options}
            --depfile ${out}/${stem}.d --depfile-target ${header}
    DEPENDS ${source} ${imported_files} ${KX_IDLGEN_FILES}
    DEPFILE ${out}/${stem}.d
    COMMENT "Generating interfaces from ${stem}.idl"
    VERBATIM)
  add_library(${target} STATIC ${tables} ${header} ${extra_outputs})
  target_include_directories(${target} PUBLIC ${out})
  target_link_libraries(${target} PUBLIC kxplatform ${I_LINKS})
  if(I_RAISING_WRAPPERS OR I_FORWARDING OR I_DOUBLES)
    target_include_directories(${target} PUBLIC ${KX_IDLGEN_INCLUDE})
  endif()
  set_property(TARGET ${target} PROPERTY KX_IDL_CLASS_SOURCES ${class_sources})
endfunction()

function(kx_add_idl_library target)
  cmake_parse_arguments(I "FORWARDING;DOUBLES;OWN_CLASSES" "HEAD;EXTENDS;BUILT_LIST;FACTORY_TABLE;OBJECT_MAP"
                        "PARTS;LINKS;CLASSES" ${ARGN})
  if(I_EXTENDS AND I_OBJECT_MAP)
    message(FATAL_ERROR "kx_add_idl_library(${target}): the object map is the library's, not an extension's")
  endif()
  if(I_EXTENDS)
    kx_add_idl_extension(${target} ${I_EXTENDS} "${I_PARTS}" "${I_CLASSES}" "${I_BUILT_LIST}" "${I_FACTORY_TABLE}"
                         "${I_OWN_CLASSES}")
    return()
  endif()
  if(NOT I_HEAD OR NOT I_PARTS)
    message(FATAL_ERROR "kx_add_idl_library(${target}) needs a HEAD and its PARTS")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  get_filename_component(head_stem ${I_HEAD} NAME_WE)
  set(forward ${out}/${head_stem}_fwd.h)
  set(sources)
  set(outputs ${forward})
  set(extra_outputs)
  foreach(idl ${I_HEAD} ${I_PARTS})
    get_filename_component(source ${idl} ABSOLUTE)
    get_filename_component(stem ${idl} NAME_WE)
    list(APPEND sources ${source})
    list(APPEND outputs ${out}/${stem}.h ${out}/${stem}_tables.cpp)
    if(I_FORWARDING)
      list(APPEND extra_outputs ${out}/${stem}_forward.h ${out}/${stem}_forward.inl)
    endif()
    if(I_DOUBLES)
      list(APPEND extra_outputs ${out}/${stem}_doubles.h)
    endif()
  endforeach()
  set(extra_options)
  if(I_FORWARDING)
    list(APPEND extra_options --forwarding)
  endif()
  if(I_DOUBLES)
    list(APPEND extra_options --doubles)
  endif()
  kx_idl_classes_outputs(${out} "${I_CLASSES}" class_headers class_sources class_options)
  kx_idl_factory_list(${target} ${out} "${I_BUILT_LIST}" "${I_FACTORY_TABLE}" class_headers class_sources class_options
                      table_depends)
  list(APPEND extra_outputs ${class_headers})
  list(APPEND extra_options ${class_options})
  # The object map (OBJECT_MAP <function>): compiled by the target that owns the classes
  # (kx_idl_object_map_sources), as it includes their headers.
  set(object_map_sources)
  if(I_OBJECT_MAP)
    set(object_map_sources ${out}/${target}_object_map.cpp)
    list(APPEND extra_outputs ${out}/${target}_object_map.h)
    list(APPEND extra_options --object-map ${I_OBJECT_MAP} ${target}_object_map)
  endif()
  add_custom_command(
    OUTPUT ${outputs} ${extra_outputs} ${class_sources} ${object_map_sources}
    COMMAND Python3::Interpreter ${KX_IDLGEN} ${sources} ${out} ${extra_options}
            --depfile ${out}/${head_stem}.d --depfile-target ${forward}
    DEPENDS ${sources} ${table_depends} ${KX_IDLGEN_FILES}
    DEPFILE ${out}/${head_stem}.d
    COMMENT "Generating interfaces of ${head_stem} from its head and ${target}'s parts"
    VERBATIM)
  add_library(${target} STATIC ${outputs})
  # The generated tables compile in combined units, as the object model's core does.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  list(TRANSFORM I_PARTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE part_paths)
  set_target_properties(${target} PROPERTIES KX_IDL_HEAD ${CMAKE_CURRENT_SOURCE_DIR}/${I_HEAD}
                                             KX_IDL_PARTS "${part_paths}")
  target_include_directories(${target} PUBLIC ${out})
  if(I_FORWARDING OR I_DOUBLES)
    target_include_directories(${target} PUBLIC ${KX_IDLGEN_INCLUDE})
  endif()
  target_link_libraries(${target} PUBLIC kxplatform ${I_LINKS})
  set_property(TARGET ${target} PROPERTY KX_IDL_FILES ${sources})
  set_property(TARGET ${target} PROPERTY KX_IDL_CLASS_SOURCES ${class_sources})
  set_property(TARGET ${target} PROPERTY KX_IDL_OBJECT_MAP_SOURCES ${object_map_sources})
  kx_idl_record_built_list(${target} "${I_BUILT_LIST}")
endfunction()

# Records the list function of BUILT_LIST on the idl target, for the owners of its class sources.
function(kx_idl_record_built_list target function)
  if(function)
    set_property(TARGET ${target} PROPERTY KX_IDL_BUILT_LIST ${function})
    set_property(TARGET ${target} PROPERTY KX_IDL_BUILT_LIST_HEADER ${target}_factory_list.h)
  endif()
endfunction()

# The outputs and generator options of the CLASSES files.
function(kx_idl_classes_outputs out classes headers_var sources_var options_var)
  set(headers)
  set(sources)
  set(options)
  foreach(idl ${classes})
    get_filename_component(source ${idl} ABSOLUTE)
    get_filename_component(stem ${idl} NAME_WE)
    list(APPEND headers ${out}/${stem}_classes.h)
    list(APPEND sources ${out}/${stem}_classes.cpp)
    list(APPEND options --classes ${source})
  endforeach()
  set(${headers_var} ${headers} PARENT_SCOPE)
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${options_var} ${options} PARENT_SCOPE)
endfunction()

# The list of built factory classes (BUILT_LIST) added to the CLASSES outputs and options; the
# factory table (FACTORY_TABLE) to the options and `depends_var`.
function(kx_idl_factory_list target out function table headers_var sources_var options_var depends_var)
  set(headers ${${headers_var}})
  set(sources ${${sources_var}})
  set(options ${${options_var}})
  set(depends)
  if(function)
    list(APPEND headers ${out}/${target}_factory_list.h)
    list(APPEND sources ${out}/${target}_factory_list.cpp)
    list(APPEND options --built-list ${function} ${target}_factory_list)
  endif()
  if(table)
    # The table's folder holds its reader (factory_class_rows.py over gen_object_types.py).
    get_filename_component(table ${table} ABSOLUTE)
    get_filename_component(reader ${table} DIRECTORY)
    list(APPEND options --factory-table ${table} ${reader})
    list(APPEND depends ${table} ${reader}/factory_class_rows.py ${reader}/gen_object_types.py)
  endif()
  set(${headers_var} ${headers} PARENT_SCOPE)
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${options_var} ${options} PARENT_SCOPE)
  set(${depends_var} ${depends} PARENT_SCOPE)
endfunction()

# Parts of the library of `library` (a kx_add_idl_library target) generated apart: the generator
# reads the library's files and writes the parts' own headers and class skeletons only.
function(kx_add_idl_extension target library parts classes built_list factory_table own_classes)
  get_target_property(library_files ${library} KX_IDL_FILES)
  if(NOT library_files)
    message(FATAL_ERROR "kx_add_idl_library(${target} EXTENDS ${library}): ${library} is no kx_add_idl_library target")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  set(headers)
  set(options)
  foreach(idl ${parts})
    get_filename_component(source ${idl} ABSOLUTE)
    get_filename_component(stem ${idl} NAME_WE)
    list(APPEND headers ${out}/${stem}.h)
    list(APPEND options --extend ${source})
  endforeach()
  list(GET parts 0 first)
  get_filename_component(first_stem ${first} NAME_WE)
  kx_idl_classes_outputs(${out} "${classes}" class_headers class_sources class_options)
  kx_idl_factory_list(${target} ${out} "${built_list}" "${factory_table}" class_headers class_sources class_options
                      table_depends)
  if(own_classes)
    list(APPEND class_options --own-classes)
  endif()
  add_custom_command(
    OUTPUT ${headers} ${class_headers} ${class_sources}
    COMMAND Python3::Interpreter ${KX_IDLGEN} ${library_files} ${out} ${options} ${class_options}
            --depfile ${out}/${first_stem}.d --depfile-target ${out}/${first_stem}.h
    DEPENDS ${library_files} ${parts} ${table_depends} ${KX_IDLGEN_FILES}
    DEPFILE ${out}/${first_stem}.d
    COMMENT "Generating the parts of ${target} over the library of ${library}"
    VERBATIM)
  add_library(${target} INTERFACE ${headers} ${class_headers})
  target_include_directories(${target} INTERFACE ${out})
  target_link_libraries(${target} INTERFACE ${library})
  set_property(TARGET ${target} PROPERTY KX_IDL_CLASS_SOURCES ${class_sources})
  kx_idl_record_built_list(${target} "${built_list}")
endfunction()

# Compiles the forwarding instantiations of the class skeletons of `idl_target` into `owner`.
function(kx_idl_class_sources owner idl_target)
  get_target_property(sources ${idl_target} KX_IDL_CLASS_SOURCES)
  if(NOT sources)
    message(FATAL_ERROR "kx_idl_class_sources(${owner} ${idl_target}): ${idl_target} generates no class skeletons")
  endif()
  # PARTS <stem>...: only the class sources of those parts (an owner that uses some of the classes).
  cmake_parse_arguments(KX "" "" "PARTS" ${ARGN})
  if(KX_PARTS)
    set(picked)
    foreach(stem ${KX_PARTS})
      set(found)
      foreach(source ${sources})
        get_filename_component(name ${source} NAME)
        if(name STREQUAL "${stem}_classes.cpp")
          set(found ${source})
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR "kx_idl_class_sources(${owner} ${idl_target}): no class skeletons of part ${stem}")
      endif()
      list(APPEND picked ${found})
    endforeach()
    set(sources ${picked})
  endif()
  target_sources(${owner} PRIVATE ${sources})
  target_link_libraries(${owner} PRIVATE ${idl_target})
  add_dependencies(${owner} ${idl_target})
  # The whole list of built classes is compiled here: the owner's lists name it (kx_built_lists).
  get_target_property(list_function ${idl_target} KX_IDL_BUILT_LIST)
  if(list_function AND NOT KX_PARTS)
    get_target_property(list_header ${idl_target} KX_IDL_BUILT_LIST_HEADER)
    set_property(TARGET ${owner} APPEND PROPERTY KX_BUILT_LISTS ${list_function})
    set_property(TARGET ${owner} APPEND PROPERTY KX_BUILT_LIST_HEADERS ${list_header})
  endif()
endfunction()

# The lists of built classes of every idl target whose class sources `owner` compiles
# (kx_idl_class_sources, each with its BUILT_LIST), named in one generated source compiled into the
# owner, Global::BuiltLists(), which the module's loop (marvalis/module/built_lists.cpp) installs:
# a folder that adds an extension with its list adds nothing else. Written when the build files
# are generated, after every folder has named its extensions.
function(kx_built_lists owner)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${owner}_built_lists.cpp)
  set(functions "$<TARGET_PROPERTY:${owner},KX_BUILT_LISTS>")
  set(headers "$<TARGET_PROPERTY:${owner},KX_BUILT_LIST_HEADERS>")
  set(includes "$<$<BOOL:${headers}>:#include \"$<JOIN:${headers},\"\n#include \">\"\n>")
  set(entries "$<$<BOOL:${functions}>:      KX_BUILT_LIST($<JOIN:${functions},),\n      KX_BUILT_LIST(>),\n>")
  file(GENERATE OUTPUT ${source} CONTENT
"// Generated by idl/KxIdl.cmake (kx_built_lists) for ${owner}. Do not edit.
// The lists of built classes of the idl extensions whose class sources ${owner} compiles.
#include \"module/built_list.h\"
${includes}
namespace Global {

std::span<const KxBuiltList> BuiltLists() {
  static constexpr KxBuiltList kLists[] = {
${entries}      KxBuiltList{},  // the end
  };
  return kLists;
}

}  // namespace Global
")
  target_sources(${owner} PRIVATE ${source})
  # An object of its own even where the owner compiles combined units: a test program that links
  # the core with a list of its own (tests/marvalis/testfolder) must find the core's list in an
  # archive member that nothing else pulls in.
  set_source_files_properties(${source} TARGET_DIRECTORY ${owner} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Compiles the object map of `idl_target` (kx_add_idl_library ... OBJECT_MAP) into `owner`.
function(kx_idl_object_map_sources owner idl_target)
  get_target_property(sources ${idl_target} KX_IDL_OBJECT_MAP_SOURCES)
  if(NOT sources)
    message(FATAL_ERROR "kx_idl_object_map_sources(${owner} ${idl_target}): ${idl_target} generates no object map")
  endif()
  target_sources(${owner} PRIVATE ${sources})
  add_dependencies(${owner} ${idl_target})
endfunction()
