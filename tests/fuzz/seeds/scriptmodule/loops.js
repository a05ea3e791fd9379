function GetFuncName(n) { return n == 0 ? "Loop" : null; }
function GetEvalPoint(n, board) { while (true) {} }
