# Builds the resource texts of a folder into a library: the library then
# registers them with the host's resource loader when it is loaded.
function(kx_embed_resources target folder)
  file(GLOB _files CONFIGURE_DEPENDS ${folder}/*.txt)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${folder} -DOUT=${_out} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${_files} ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Building the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
