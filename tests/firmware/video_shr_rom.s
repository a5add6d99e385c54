; Super hi-res: SCBs of every kind (320, 640, fill, all palettes), sixteen
; palettes, pixels through bank $01 shadowing and by long stores into bank
; $E1 (see video_gfx.inc).
.include "video_gfx.inc"
script:
        .byte 2, $35, $00               ; shadow everything, super hi-res too
        .byte 1, $E1, $9D, $01, $00, 37 ; SCBs
        .byte 1, $01, $9E, $02, $12, $35 ; colour words through bank $01
        .byte 1, $01, $20, $40, 5, 3    ; lines 0-102 through bank $01
        .byte 1, $E1, $60, $3D, $77, 29 ; the rest straight into $E1
        .byte 2, $29, $80
        .byte 0
