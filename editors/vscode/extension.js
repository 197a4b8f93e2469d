// Starts `zarn lsp` for the workspace and hands it the .zarn files.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const config = vscode.workspace.getConfiguration('zarn');
  const command = config.get('path') || 'zarn';
  const folder = vscode.workspace.workspaceFolders && vscode.workspace.workspaceFolders[0];
  const serverOptions = {
    command,
    args: ['lsp'],
    transport: TransportKind.stdio,
    options: folder ? { cwd: folder.uri.fsPath } : {},
  };
  const clientOptions = {
    documentSelector: [{ scheme: 'file', language: 'zarn' }],
    initializationOptions: { breakingAgainst: config.get('breakingAgainst') || '' },
    synchronize: { fileEvents: vscode.workspace.createFileSystemWatcher('**/*.zarn') },
  };
  client = new LanguageClient('zarn', 'Zarn', serverOptions, clientOptions);
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
