# Sanitizer builds: QUANDREL_SANITIZE=address builds everything (the framework included) with
# AddressSanitizer and UndefinedBehaviorSanitizer, QUANDREL_SANITIZE=thread with ThreadSanitizer.
# tools/sanitize.sh makes such a build in a folder of its own and runs the tests in it.
set(QUANDREL_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (with undefined) or thread")
set_property(CACHE QUANDREL_SANITIZE PROPERTY STRINGS "" address thread)
if(QUANDREL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QUANDREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUANDREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUANDREL_SANITIZE must be empty, address or thread")
endif()
