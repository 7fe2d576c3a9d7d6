export declare const UNUSED_STYLE_FAMILIES: readonly RegExp[];
