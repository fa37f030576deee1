// The archive and the trash: items out of everyday use, brought back or deleted for good.
export { ArchivePage } from './ArchivePage';
export { TrashPage } from './TrashPage';
