; The text screenshot firmware, MODE 1 (see video_text.inc).
MODE = 1
.include "video_text.inc"
