# The arrows of the include graph must follow the build's links, and inside the application they must
# follow the rooms' order (cmake/QuillmarkIncludeRules.cmake says what is checked). The links are known
# only here, at configure time: they are written to a file that the check reads. The check runs once
# now, so a configure fails early, and again as a step of every build before anything compiles, so an
# include added between two configures fails the next incremental build.

# The libraries whose files the check reads; quillmark_monitor is app/monitor/.
set(_quillmark_layers log base core platform monitor app)

function(_quillmark_direct_links target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(NOT links)
    set(links "")
  endif()
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

function(quillmark_check_include_arrows)
  set(links_file "${PROJECT_BINARY_DIR}/include-arrows-links.cmake")
  set(text "")
  foreach(layer ${_quillmark_layers})
    _quillmark_direct_links(quillmark_${layer} links)
    string(APPEND text "set(QUILLMARK_LINKS_${layer} \"${links}\")\n")
  endforeach()
  file(WRITE "${links_file}" "${text}")

  set(check "${PROJECT_SOURCE_DIR}/cmake/QuillmarkIncludeRules.cmake")
  set(arguments -DQUILLMARK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DQUILLMARK_LINKS_FILE=${links_file} -P ${check})
  execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Includes that cross the rules above: see cmake/QuillmarkIncludeRules.cmake")
  endif()

  # No output: the step runs at every build; reading the sources' include lines takes a fraction of a second.
  add_custom_target(quillmark_include_arrows ALL
    COMMAND ${CMAKE_COMMAND} ${arguments}
    COMMENT "Checking the include arrows"
    VERBATIM)
  foreach(layer ${_quillmark_layers})
    add_dependencies(quillmark_${layer} quillmark_include_arrows)
  endforeach()
endfunction()
