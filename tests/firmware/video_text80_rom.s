; The text screenshot firmware, MODE 2 (see video_text.inc).
MODE = 2
.include "video_text.inc"
