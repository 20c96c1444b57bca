# A release configuration has no extra CA file by default and refuses one; a development
# configuration trusts the stand-in service's CA in its build tree.
# Run with -DSOURCE=<project> -DWORK=<scratch dir> -DGENERATOR=<generator>.
file(REMOVE_RECURSE ${WORK})

function(configure name result_var error_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${name} -G ${GENERATOR}
                          -DQUIB_BUILD_TESTS=OFF ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

function(expect_extra_ca name want)
  file(STRINGS ${WORK}/${name}/generated/quib/build_config.hpp line REGEX "extra_ca_file = ")
  if(NOT line MATCHES "extra_ca_file = \"${want}\"")
    message(FATAL_ERROR "${name}: ${line}; expected \"${want}\"")
  endif()
endfunction()

foreach(type Release MinSizeRel)
  configure(${type} result error -DCMAKE_BUILD_TYPE=${type})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${type} configuration failed: ${error}")
  endif()
  expect_extra_ca(${type} "")
endforeach()

configure(release-with-ca result error -DCMAKE_BUILD_TYPE=Release -DQUIB_EXTRA_CA_FILE=/etc/ssl/extra.pem)
if(result EQUAL 0)
  message(FATAL_ERROR "a release configuration accepted an extra CA file")
endif()
if(NOT error MATCHES "QUIB_EXTRA_CA_FILE")
  message(FATAL_ERROR "the refusal does not name the setting: ${error}")
endif()

configure(development result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "development configuration failed: ${error}")
endif()
expect_extra_ca(development "${WORK}/development/service-ca/ca.pem")
file(REMOVE_RECURSE ${WORK})
