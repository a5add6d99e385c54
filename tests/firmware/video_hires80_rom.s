; Mixed hi-res on page 2 with 80-column text rows (see video_gfx.inc).
.include "video_gfx.inc"
script:
        .byte 2, $22, $D2               ; yellow text on dark blue
        .byte 2, $34, $06               ; medium blue border
        .byte 1, $00, $40, $20, 3, 7    ; hi-res page 2 through bank $00
        .byte 1, $E0, $08, $04, $A0, 5  ; text page 2, main
        .byte 1, $E1, $08, $04, $21, 11 ; text page 2, auxiliary
        .byte 2, $50, 0, 2, $53, 0, 2, $55, 0, 2, $57, 0, 2, $0D, 0
        .byte 0
