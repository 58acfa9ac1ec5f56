# The deliverables on a Linux PC: krondal and krondalb on the host
# platform, and dorpsim, the modem and the time service in real time.
if(TARGET platform_host)
  add_executable(krondal ${CMAKE_SOURCE_DIR}/platform/host/main/main.cpp)
  target_link_libraries(krondal krondal_core platform_host)

  add_executable(krondalb ${CMAKE_SOURCE_DIR}/platform/host/main/main.cpp)
  target_link_libraries(krondalb krondalb_core platform_host)
endif()

file(GLOB DORPSIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dorpsim*.cpp)
if(DORPSIM_SOURCES)
  add_executable(dorpsim ${DORPSIM_SOURCES})
  target_link_libraries(dorpsim scenario peers)
endif()

if(TARGET krondal AND TARGET dorpsim)
  include(${CMAKE_CURRENT_SOURCE_DIR}/install.cmake)
endif()
