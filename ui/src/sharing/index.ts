// Share links to single items: the `shared` screen and the operations behind it.
export { sharingRoutes } from './routes';
export { createShareLink, revokeShareLink, shareLinkUrl, type ShareOptions } from './shareLinks';
export {
  STORAGE_KEY as SHARE_LINKS_STORAGE_KEY,
  listRecords as listShareLinks,
  type ShareLinkRecord,
} from './linkStore';
