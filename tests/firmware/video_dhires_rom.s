; Double hi-res on page 1, written through banks $00 and $01 with shadowing
; (see video_gfx.inc).
.include "video_gfx.inc"
script:
        .byte 2, $34, $06
        .byte 1, $00, $20, $20, 3, 7    ; main
        .byte 1, $01, $20, $20, $11, 9  ; auxiliary
        .byte 2, $50, 0, 2, $57, 0, 2, $5E, 0, 2, $0D, 0
        .byte 0
