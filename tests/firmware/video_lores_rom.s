; Mixed lo-res on page 1 with 40-column text rows (see video_gfx.inc).
.include "video_gfx.inc"
script:
        .byte 2, $22, $D2
        .byte 2, $34, $06
        .byte 1, $E0, $04, $04, 1, 3    ; text page 1 in bank $E0
        .byte 2, $50, 0, 2, $53, 0
        .byte 0
