// Joins the page scripts and the player's glue into the page's one script:
// both inside one function, so that every name of theirs is local and can
// be shortened, and the glue in a function of its own, which the page
// script calls once the player's WebAssembly bytes are at hand. Names are
// shortened with the parser and mangler that come with Emscripten; property
// names, which the page and the glue share with the browser, stay.
//
//   node join_script.cjs EMSCRIPTEN_ROOT PAGE.js... PLAYER.js OUT.js
'use strict';

const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const [root, ...pageFiles] = args.slice(0, -2);
const [playerFile, outFile] = args.slice(-2);
if (!root || !pageFiles.length) {
  console.error('usage: join_script.cjs EMSCRIPTEN_ROOT PAGE.js... PLAYER.js OUT.js');
  process.exit(2);
}
// Debian's Emscripten finds acorn through NODE_PATH, Emscripten's own
// release has it among its modules.
let acorn;
try {
  acorn = require('acorn');
} catch {
  acorn = require(path.join(root, 'node_modules', 'acorn'));
}
const terser = require(path.join(root, 'third_party', 'terser', 'terser.js'));

const pages = pageFiles.map((file) => fs.readFileSync(file, 'utf8')).join('\n');
const source = '(function(){' + pages +
               '\nfunction startPlayer(Module){' + fs.readFileSync(playerFile, 'utf8') + '\n}})();\n';
const tree = terser.AST_Node.from_mozilla_ast(
    acorn.parse(source, { ecmaVersion: 2020, sourceType: 'script' }));
tree.figure_out_scope();
tree.compute_char_frequency();
tree.mangle_names();
fs.writeFileSync(outFile, tree.print_to_string({ beautify: false }) + '\n');
