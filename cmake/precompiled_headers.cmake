# Precompiled headers: the Qt headers nearly every unit includes are parsed once per
# build instead of once per unit; a unit with widgets then compiles in about 0.55 of
# its time. Loading one costs about as much as a second of compiling, so the set is
# kept to the headers most units use, and units that include nothing (the empty moc
# collections of programs that include their own moc output) go without.
# GCC takes a precompiled header only when the macros it was made with are defined
# alike for the unit, so an owner links exactly the Qt modules its users have;
# -Winvalid-pch warns about any unit that cannot take it.
option(KALMIR_PRECOMPILED_HEADERS "Precompile the common Qt headers" ON)

set(KALMIR_PCH_HEADERS
  <functional> <optional> <string> <vector>
  <QtCore/QString> <QtCore/QTimer>
  <QtWidgets/QBoxLayout> <QtWidgets/QComboBox> <QtWidgets/QFrame> <QtWidgets/QGridLayout>
  <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QWidget>)

if(KALMIR_PRECOMPILED_HEADERS)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
endif()

# kalmir_pch_owner(<name> LINK <libraries>... HEADERS <headers>...): a target that only
# makes the precompiled header, compiled with the usage requirements of LINK.
function(kalmir_pch_owner name)
  if(NOT KALMIR_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;HEADERS")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// the precompiled header only\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# kalmir_use_pch(<owner> <targets>... [OWN_MOC]): the targets take the owner's header.
# OWN_MOC: their sources include their own moc output (or need none), so the collected
# moc unit is empty and goes without.
function(kalmir_use_pch owner)
  if(NOT KALMIR_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MOC" "" "")
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    target_precompile_headers(${target} REUSE_FROM ${owner})
    if(arg_OWN_MOC)
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
