# Extra trust comes only from QUIB_DEV_TRUST: a configuration without it (release or not) trusts no
# file of a build tree, a release configuration refuses it and any other way of naming a file, and
# a configuration with it trusts the stand-in service's CA and the test key in its build tree and
# refuses to be installed.
# Run with -DSOURCE=<project> -DWORK=<scratch dir> -DGENERATOR=<generator>.
file(REMOVE_RECURSE ${WORK})

function(configure name result_var error_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${name} -G ${GENERATOR}
                          -DQUIB_BUILD_TESTS=OFF ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

function(expect_generated name key want)
  file(STRINGS ${WORK}/${name}/generated/quib/build_config.hpp line REGEX "${key} = ")
  if(NOT line MATCHES "${key} = \"${want}\"")
    message(FATAL_ERROR "${name}: ${line}; expected \"${want}\"")
  endif()
endfunction()

function(expect_extra_ca name want)
  expect_generated(${name} extra_ca_file "${want}")
endfunction()

function(expect_refused name setting)
  configure(${name} result error ${ARGN})
  if(result EQUAL 0)
    message(FATAL_ERROR "${name}: the configuration was accepted")
  endif()
  if(NOT error MATCHES "${setting}")
    message(FATAL_ERROR "${name}: the refusal does not name ${setting}: ${error}")
  endif()
endfunction()

foreach(type Release MinSizeRel)
  configure(${type} result error -DCMAKE_BUILD_TYPE=${type})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${type} configuration failed: ${error}")
  endif()
  expect_extra_ca(${type} "")
  expect_generated(${type} updater_extra_key_file "")
endforeach()

expect_refused(release-with-ca QUIB_EXTRA_CA_FILE -DCMAKE_BUILD_TYPE=Release -DQUIB_EXTRA_CA_FILE=/etc/ssl/extra.pem)

expect_refused(release-with-dev-trust QUIB_DEV_TRUST -DCMAKE_BUILD_TYPE=Release -DQUIB_DEV_TRUST=ON)
expect_refused(default-with-key QUIB_UPDATER_EXTRA_KEY_FILE -DQUIB_UPDATER_EXTRA_KEY_FILE=/tmp/minisign.pub)

# The default configuration, as a plain `cmake -S . -B dir` makes it.
configure(default result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "default configuration failed: ${error}")
endif()
expect_extra_ca(default "")
expect_generated(default updater_extra_key_file "")

configure(development result error -DQUIB_DEV_TRUST=ON)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "development configuration failed: ${error}")
endif()
expect_extra_ca(development "${WORK}/development/service-ca/ca.pem")
expect_generated(development updater_extra_key_file "${WORK}/development/updater-key/minisign.pub")

# Installing stops at the first rule: nothing of the development build reaches the prefix.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK}/development --prefix ${WORK}/prefix
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(result EQUAL 0 OR NOT error MATCHES "QUIB_DEV_TRUST")
  message(FATAL_ERROR "a development build was installed (${result}): ${error}")
endif()
if(EXISTS ${WORK}/prefix)
  file(GLOB_RECURSE installed ${WORK}/prefix/*)
  if(installed)
    message(FATAL_ERROR "installing a development build left files: ${installed}")
  endif()
endif()
# Without the setting, installing gets past that rule (the desktop entry needs no build).
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK}/default --prefix ${WORK}/prefix-default
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(error MATCHES "QUIB_DEV_TRUST" OR NOT EXISTS ${WORK}/prefix-default/share/applications/quib-desktop.desktop)
  message(FATAL_ERROR "a build without extra trust was not installed: ${error}")
endif()
file(REMOVE_RECURSE ${WORK})
