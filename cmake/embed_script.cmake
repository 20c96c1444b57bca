# Carries a page script in the program as text: quib_embed_script(<target> SOURCE <js> TEMPLATE <cpp.in>
# VARIABLE <name> DELIMITER <d> [DEPENDS <files or targets>...]) fills the build's version and local
# origin into the script and configures the template, whose @<name>@ becomes the script inside a raw
# string ending in ")<d>". The script is read at build time (see embed_script_step.cmake): it is
# itself built, by the web build, which DEPENDS names.
set(QUIB_EMBED_SCRIPT_STEP ${CMAKE_CURRENT_LIST_DIR}/embed_script_step.cmake)

function(quib_embed_script target)
  cmake_parse_arguments(arg "" "SOURCE;TEMPLATE;VARIABLE;DELIMITER" "DEPENDS" ${ARGN})
  if(NOT QUIB_LOCAL_ORIGIN)
    message(FATAL_ERROR "quib_embed_script needs QUIB_LOCAL_ORIGIN")
  endif()
  get_filename_component(name ${arg_TEMPLATE} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${arg_SOURCE} -DTEMPLATE=${arg_TEMPLATE} -DOUTPUT=${out}
            -DVARIABLE=${arg_VARIABLE} -DDELIMITER=${arg_DELIMITER} -DVERSION=${PROJECT_VERSION}
            -DLOCAL_ORIGIN=${QUIB_LOCAL_ORIGIN} -P ${QUIB_EMBED_SCRIPT_STEP}
    DEPENDS ${arg_TEMPLATE} ${QUIB_EMBED_SCRIPT_STEP} ${arg_DEPENDS}
    COMMENT "Page script ${name} from ${arg_SOURCE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
