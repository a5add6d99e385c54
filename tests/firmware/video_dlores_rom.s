; Double lo-res on page 1 (see video_gfx.inc).
.include "video_gfx.inc"
script:
        .byte 2, $34, $06
        .byte 1, $E0, $04, $04, 9, 13   ; main
        .byte 1, $E1, $04, $04, $40, 3  ; auxiliary
        .byte 2, $50, 0, 2, $5E, 0, 2, $0D, 0
        .byte 0
