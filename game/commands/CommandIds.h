#pragma once
// Every command id of the game program: menu items, tool-bar buttons,
// accelerators and the board's popup menus. The numbers are kept as they are:
// the extended tool bar's button list stores them in the option and settings
// files. A new command gets its name here, in the block of its menu. The board
// view's windows keep the ids of their own popup items beside them.
namespace commands {

enum CommandId : int {
    // File menu
    ID_FILE_OPEN_GAME = 57601,
    ID_FILE_SAVE_GAME = 57604,
    ID_FILE_LOAD_OPTIONS = 33350,
    ID_FILE_SAVE_OPTIONS = 33351,
    ID_FILE_LOAD_DESIGN = 32884,
    ID_FILE_SAVE_DESIGN = 32883,
    ID_FILE_LOAD_PLAYER = 32885,
    ID_FILE_LOAD_DATABASE = 33504,
    ID_FILE_LOAD_OPENINGS = 33347,
    ID_FILE_LOAD_BOOK = 32970,
    ID_FILE_LOAD_EVAL = 32971,
    ID_FILE_NETWORK_CONNECT = 32891,
    ID_FILE_BOARD_IMAGE_DELIVERY = 33588,
    ID_FILE_CHECK_WEB_PAGE = 57610,
    ID_FILE_MAKE_APPLET_PAGE = 33516,
    ID_FILE_EXIT = 33508,

    // Game menu
    ID_GAME_RECENT = 33488,
    ID_GAME_NEW = 32776,
    ID_GAME_SWAP = 32915,
    ID_GAME_START = 32835,
    ID_GAME_STOP = 32875,
    ID_GAME_HINT = 32843,
    ID_GAME_RECORD = 32844,
    ID_GAME_STABLE = 32878,
    ID_GAME_UNDO = 32836,
    ID_GAME_RESIGN = 33200,
    ID_GAME_COMMENT = 33493,
    ID_GAME_STOP_JOB = 33492,

    // View menu
    ID_VIEW_PANEL = 32876, // also the panel's own popup item (ID_PANEL_SHOW)
    ID_VIEW_CHART = 32829, // also the chart's own popup item (ID_CHART_SHOW)
    ID_VIEW_EXT_BAR = 33153,
    ID_VIEW_TOOL_BAR = 32832,
    ID_VIEW_STATUS_BAR = 32831,
    ID_VIEW_MAIN_MENU = 32997,
    ID_VIEW_NET_PANEL = 33479,
    ID_VIEW_EVENT_LOG = 33480, // no menu item: the network panel's own switch
    ID_VIEW_FULLSCREEN = 32833,

    // Settings menu
    ID_SETTINGS_OPTIONS = 32880,
    ID_SETTINGS_DESIGN = 32838,
    ID_SETTINGS_PLAYERS = 32781,
    ID_SETTINGS_CONNECTION_GROUPS = 32888,
    ID_SETTINGS_SOUND = 32800,
    ID_SETTINGS_VOICE = 32879,

    // Tools / Input and output / Board input
    ID_BOARD_IN_CLIPBOARD = 33333,
    ID_BOARD_IN_TEXT_DIALOG = 33434,
    ID_BOARD_IN_BOARD_DIALOG = 33433,
    ID_BOARD_IN_MOUSE = 32982,
    ID_BOARD_IN_RECOGNITION = 33054,
    // Tools / Input and output / Record input
    ID_RECORD_IN_CLIPBOARD = 32930,
    ID_RECORD_IN_TEXT_FILE = 32864,
    ID_RECORD_IN_SGF_FILE = 32892,
    ID_RECORD_IN_GGF_FILE = 33424,
    ID_RECORD_IN_TEXT_DIALOG = 33419,
    ID_RECORD_IN_RECORD_DIALOG = 33418,
    ID_RECORD_IN_RECOGNITION = 33076,
    // Tools / Input and output / Board output
    ID_BOARD_OUT_CLIPBOARD_TEXT = 33270,
    ID_BOARD_OUT_CLIPBOARD_BITMAP = 33097,
    ID_BOARD_OUT_GIF_FILE = 33497,
    // Tools / Input and output / Record output
    ID_RECORD_OUT_CLIPBOARD = 32931,
    ID_RECORD_OUT_TEXT_FILE = 32865,
    ID_RECORD_OUT_SGF_FILE = 32893,
    ID_RECORD_OUT_GGF_FILE = 33422,
    ID_RECORD_OUT_HTML_PAGE = 33502,
    ID_RECORD_OUT_APPLET_PAGE = 33521, // no menu item

    // Tools / Training
    ID_TRAINING_OPENING = 33066,
    ID_TRAINING_ENDGAME = 33068,
    // Tools / External games
    ID_EXTERNAL_ASSIST_GAME = 33011,
    ID_EXTERNAL_ENGINE_GAME = 33012,
    ID_EXTERNAL_SIMULATION_GAME = 33582,
    // Tools / Game analysis
    ID_ANALYSIS_MOVES = 32926,
    ID_ANALYSIS_REPORT = 33107,
    ID_ANALYSIS_FIND_SETTLED = 33249,
    ID_ANALYSIS_FIND_REVERSIBLE = 33252,
    ID_ANALYSIS_FIND_BLACK_LAST_MISS = 33264,
    ID_ANALYSIS_FIND_WHITE_LAST_MISS = 33265,
    // Tools / Position evaluation
    ID_POSITION_EVAL_REPORT = 32986,
    ID_POSITION_LOOKAHEAD_ALL = 33053,
    ID_POSITION_WINLOSS_ALL = 32853,
    ID_POSITION_EXACT_ALL = 33052,
    ID_POSITION_LOOKAHEAD_BEST = 33242,
    ID_POSITION_WINLOSS_BEST = 33243,
    ID_POSITION_EXACT_BEST = 33244,
    // Tools / Record transforms
    ID_TRANSFORM_MIRROR_UP = 33427,
    ID_TRANSFORM_MIRROR_DOWN = 33428,
    ID_TRANSFORM_FROM_D3 = 33198,
    ID_TRANSFORM_FROM_C4 = 33197,
    ID_TRANSFORM_FROM_F5 = 33195,
    ID_TRANSFORM_FROM_E6 = 33196,
    ID_TRANSFORM_ROTATE_LEFT = 33519,
    ID_TRANSFORM_ROTATE_RIGHT = 33430,

    // Manage / Database
    ID_DB_BROWSE = 33166,
    ID_DB_AUTO = 33365,
    ID_DB_CANDIDATES = 33555,
    ID_DB_GAME = 33377,
    // Manage / Named openings
    ID_OPENINGS_BROWSE = 33169,
    ID_OPENINGS_GAME = 33363,
    // Manage / Book
    ID_BOOK_BROWSE = 33172,
    ID_BOOK_AUTO = 33362,
    ID_BOOK_AUTO_LEARN = 33591,
    ID_BOOK_CANDIDATES = 33557,
    ID_BOOK_GAME = 33173,
    ID_BOOK_LEARN_GAME = 33532,
    // Manage / Evaluation data
    ID_EVAL_BROWSE = 33225,
    ID_EVAL_LEARNING = 33499,
    ID_EVAL_METHOD = 33447,
    // Manage / Reversi engine
    ID_ENGINE_OPTIONS = 33456,
    ID_ENGINE_HYBRID = 33584,
    ID_ENGINE_WORKERS = 33457,
    ID_ENGINE_STATISTICS = 33229,
    // Manage / New game
    ID_NEWGAME_REGISTERED_START = 33506,
    ID_NEWGAME_RANDOM_START = 33576,
    ID_NEWGAME_REGISTER_POSITION = 33507,
    ID_NEWGAME_RANDOM_SETTINGS = 33578,
    // Manage / Network game
    ID_NETGAME_CONNECT_AS_COMPUTER = 33486,
    ID_NETGAME_COMPUTER_SETTINGS = 33379,

    // Help menu
    ID_HELP_MANUAL = 33093,
    ID_HELP_VERSION = 33334,

    // The popup of a computer player on the board: its five levels in order, its
    // profile and properties.
    ID_PLAYER_LEVEL1 = 33407,
    ID_PLAYER_LEVEL2 = 33408,
    ID_PLAYER_LEVEL3 = 33409,
    ID_PLAYER_LEVEL4 = 33410,
    ID_PLAYER_LEVEL5 = 33411,
    ID_PLAYER_PROPERTIES = 33412,
    ID_PLAYER_PROFILE = 33524,
    // The popup of a network player on the board.
    ID_PEER_CHECK = 33413,
    ID_PEER_PROPERTIES = 33414,
    ID_PEER_SETTINGS = 33512,
    ID_PEER_PROFILE = 33526,
};

} // namespace commands
