# Compiles JUCE's modules once into the static library quandrel_juce, which every target links.
# The module targets are linked privately so that their sources are not compiled again into each
# consumer; their include folders and definitions are re-exported (as system headers, so that our
# warnings stay about our own code).
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(quandrel_juce STATIC)
target_link_libraries(quandrel_juce
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_gui_extra
    juce::juce_opengl
    juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

target_compile_definitions(quandrel_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  INTERFACE
    $<TARGET_PROPERTY:quandrel_juce,COMPILE_DEFINITIONS>)

target_include_directories(quandrel_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:quandrel_juce,INCLUDE_DIRECTORIES>)

set_target_properties(quandrel_juce PROPERTIES
  POSITION_INDEPENDENT_CODE TRUE
  VISIBILITY_INLINES_HIDDEN TRUE
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)

# JUCE's own code is not held to our warning flags.
target_compile_options(quandrel_juce PRIVATE -w)
