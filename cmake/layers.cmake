# pixmarsh_layer(NAME [DEPENDS layer...] [LIBS target...] [EXECUTABLE exe])
#
# Builds src/NAME/*.cpp as the library pix_NAME (or, with EXECUTABLE, as that
# program). Its headers are included as "NAME/file.h" through a folder of the
# build tree that holds only a link to src/NAME, so a target sees the headers
# of its own layer and of the layers it links, and no others.
function(pixmarsh_layer name)
  cmake_parse_arguments(LAYER "" "EXECUTABLE" "DEPENDS;LIBS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(TRANSFORM LAYER_DEPENDS PREPEND pix_)
  if(LAYER_EXECUTABLE)
    add_executable(${LAYER_EXECUTABLE} ${sources})
    target_include_directories(${LAYER_EXECUTABLE} PRIVATE ${root})
    target_link_libraries(${LAYER_EXECUTABLE} PRIVATE ${LAYER_DEPENDS} ${LAYER_LIBS})
  else()
    add_library(pix_${name} STATIC ${sources})
    target_include_directories(pix_${name} PUBLIC ${root})
    target_link_libraries(pix_${name} PUBLIC ${LAYER_DEPENDS} ${LAYER_LIBS})
  endif()
endfunction()
