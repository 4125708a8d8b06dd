/*
 * Installs the recorder for its lifetime, then restores the boxes it replaced.
 */
#include "testing/RecordingMessageBoxes.h"

RecordingMessageBoxes::RecordingMessageBoxes() : previous_(installMessageBoxes(this)) { }

RecordingMessageBoxes::~RecordingMessageBoxes() { installMessageBoxes(previous_); }
