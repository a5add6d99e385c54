; The text screenshot firmware, MODE 0 (see video_text.inc).
MODE = 0
.include "video_text.inc"
